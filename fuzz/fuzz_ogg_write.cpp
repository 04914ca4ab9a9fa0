// Reads an Ogg Vorbis file from arbitrary bytes, changes its comments, writes and reads again.
#include "fuzzinput.h"
#include "tags/oggvorbisfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::OggVorbisFile;
    const QString path = kolvane::fuzz::writeInput(data, size);
    OggVorbisFile ogg;
    if (!ogg.readFile(path))
        return 0;
    const QString album = ogg.album();
    ogg.setTitle(QString(int(size % 700), QChar(u'\u00e9')));
    ogg.setTrack(quint16(size % 200));
    if (ogg.writeFile(path)) {
        OggVorbisFile again;
        if (!again.readFile(path) || again.title() != ogg.title().left(again.title().size()) || again.album() != album)
            std::abort();
    }
    return 0;
}
