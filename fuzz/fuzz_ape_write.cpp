// Reads an APE tag from arbitrary bytes, changes fields, writes and reads it again.
#include "fuzzinput.h"
#include "tags/apetag.h"

#include <cstdlib>

// Aborts if the written title or track reads back changed, or if the untouched artist differs; a
// failed first read or write just ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::ApeTag;
    const QString path = kolvane::fuzz::writeInput(data, size);
    ApeTag tag;
    if (!tag.readFile(path))
        return 0;
    const QString before = tag.artist();
    // Odd sizes take a character outside Latin-1, even sizes one inside it.
    tag.setTitle(size % 2 ? QStringLiteral("Title \u4e00") : QStringLiteral("T\u00e9"));
    // Only the low byte survives: 300 input bytes give track 44.
    tag.setTrack(quint8(size));
    if (tag.writeFile(path)) {
        ApeTag again;
        if (!again.readFile(path) || again.title() != tag.title() || again.track() != tag.track())
            std::abort();
        if (again.artist() != before)
            std::abort();
        again.removeFromFile(path);
    }
    return 0;
}
