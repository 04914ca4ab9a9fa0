// Reads a RIFF/WAVE file from arbitrary bytes: the header, the INFO list and the ID3v2 chunk.
#include "fuzzinput.h"
#include "tags/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::WavFile wav;
    if (wav.readFile(kolvane::fuzz::writeInput(data, size))) {
        (void)wav.duration();
        (void)wav.tagFields();
        // The INFO list as the writer would rebuild it.
        kolvane::tags::RiffInfo info = wav.info();
        info.updateFields(kolvane::tags::Id3v2Fields{});
        (void)info.render();
    }
    return 0;
}
