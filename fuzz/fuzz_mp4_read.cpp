// Reads an MP4 audio file's first audio track and iTunes metadata from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/mp4file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::Mp4File mp4;
    if (mp4.readFile(kolvane::fuzz::writeInput(data, size))) {
        (void)mp4.samples();
        (void)mp4.bitRate();
        (void)mp4.codecCode();
        (void)mp4.hasTag();
    }
    return 0;
}
