// Reads an Ogg Vorbis stream's headers and comments from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/oggvorbisfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::OggVorbisFile ogg;
    if (ogg.readFile(kolvane::fuzz::writeInput(data, size))) {
        (void)ogg.duration();
        (void)ogg.bitRate();
        (void)ogg.isValid();
    }
    return 0;
}
