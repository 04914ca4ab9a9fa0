// Fuzzes the ID3v1 reader: the last 128 bytes of the input are a tag record.
#include "tags/id3v1.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TID3v1 tag;
    tag.Parse(bytes.size() >= TID3v1::kSize ? bytes.right(TID3v1::kSize) : bytes);
    if (!tag.Present())
        return 0;
    // What was read is written back the same way.
    TID3v1 again;
    again.Parse(tag.Render());
    if (again.Title() != tag.Title() || again.Artist() != tag.Artist() || again.GenreIndex() != tag.GenreIndex()
        || again.Track() != tag.Track())
        std::abort();
    (void)tag.GenreName();
    return 0;
}
