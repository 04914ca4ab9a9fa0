// Fuzzes the ID3v1 reader: the last 128 bytes of the input are a tag record.
#include "tags/id3v1tag.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Id3v1Tag tag;
    tag.parse(bytes.size() >= Id3v1Tag::kSize ? bytes.right(Id3v1Tag::kSize) : bytes);
    if (!tag.present())
        return 0;
    // What was read is written back the same way, as a record that is read as one.
    Id3v1Tag again;
    again.parse(tag.render());
    if (!again.present() || again.title() != tag.title() || again.artist() != tag.artist()
        || again.genreIndex() != tag.genreIndex() || again.track() != tag.track() || again.album() != tag.album()
        || again.year() != tag.year() || again.comment() != tag.comment())
        std::abort();
    (void)tag.genreName();
    return 0;
}
