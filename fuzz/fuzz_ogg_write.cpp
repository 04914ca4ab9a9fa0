// Reads an Ogg Vorbis file from arbitrary bytes, changes its comments, writes and reads again.
#include "fuzzinput.h"
#include "tags/oggvorbis.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::TOggVorbis;
    const QString path = kolvane::fuzz::writeInput(data, size);
    TOggVorbis ogg;
    if (!ogg.ReadFile(path))
        return 0;
    const QString album = ogg.Album();
    ogg.SetTitle(QString(int(size % 700), QChar(u'\u00e9')));
    ogg.SetTrack(quint16(size % 200));
    if (ogg.WriteFile(path)) {
        TOggVorbis again;
        if (!again.ReadFile(path) || again.Title() != ogg.Title().left(again.Title().size())
            || again.Album() != album)
            std::abort();
    }
    return 0;
}
