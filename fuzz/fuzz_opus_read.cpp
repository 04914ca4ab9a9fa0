// Reads an Ogg Opus stream's headers and comments from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/filesource.h"
#include "tags/oggopusfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QString path = kolvane::fuzz::writeInput(data, size);
    OggOpusFile opus;
    if (opus.readFile(path)) {
        (void)opus.bitRate();
        (void)opus.comments();
        (void)opus.fields();
    }
    FileSource source(path);
    (void)oggCodecOf(source);
    return 0;
}
