// Reads a FLAC file's metadata blocks, comments and ID3 fallbacks from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/flacfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::FlacFile flac;
    if (flac.readFile(kolvane::fuzz::writeInput(data, size))) {
        (void)flac.duration();
        (void)flac.bitRate();
        (void)flac.streamInfo().hasMd5();
    }
    return 0;
}
