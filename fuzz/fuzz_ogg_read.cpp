// Reads an Ogg Vorbis stream's headers and comments from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/oggvorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::TOggVorbis ogg;
    if (ogg.ReadFile(kolvane::fuzz::writeInput(data, size))) {
        (void)ogg.Duration();
        (void)ogg.BitRate();
        (void)ogg.IsValid();
    }
    return 0;
}
