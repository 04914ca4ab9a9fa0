// Reads a RIFF/WAVE header from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::WavFile wav;
    if (wav.readFile(kolvane::fuzz::writeInput(data, size)))
        (void)wav.duration();
    return 0;
}
