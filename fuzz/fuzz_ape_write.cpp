// Reads an APE tag from arbitrary bytes, changes fields, writes and reads it again.
#include "tags/apetag.h"
#include "fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::TAPEtag;
    const QString path = kolvane::fuzz::writeInput(data, size);
    TAPEtag tag;
    if (!tag.ReadFile(path))
        return 0;
    const QString before = tag.Artist();
    tag.SetTitle(size % 2 ? QStringLiteral("Title \u4e00") : QStringLiteral("T\u00e9"));
    tag.SetTrack(quint8(size));
    if (tag.WriteFile(path)) {
        TAPEtag again;
        if (!again.ReadFile(path) || again.Title() != tag.Title() || again.Track() != tag.Track())
            std::abort();
        if (again.Artist() != before)
            std::abort();
        again.RemoveFromFile(path);
    }
    return 0;
}
