// Fuzzes ID3v2 writing over a fuzzed old tag: the new tag (2.4 over a 2.4 tag, else 2.3) is
// planned from the old frames, rendered, and read back. The changed fields must read back as set
// in a tag of that version; nothing may crash.
#include "tags/id3v2slots.h"
#include "tags/id3v2tag.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto fetch = [&bytes](qint64 offset, qint64 length) {
        return offset >= 0 && offset <= bytes.size() ? bytes.mid(offset, length) : QByteArray();
    };
    const id3v2::LoadedTag old = id3v2::loadTag(fetch, bytes.size(), -1, {});
    Id3v2Tag read;
    read.readBytes(bytes, bytes.size());

    // The fields as read, with a few changed: a title outside ISO-8859-1, a new track, no genre.
    Id3v2Fields wanted = read.id3v2Fields();
    wanted.title = QString::fromUtf16(u"T\u263a\u00e9 fuzz");
    wanted.track = quint16(wanted.track + 1);
    wanted.genre.clear();
    wanted.trackText.clear();

    const std::vector<Id3v2Frame> frames = id3v2::planFrames(old, wanted);
    const int version = id3v2::writtenVersion(old);
    const std::optional<QByteArray> tag = id3v2::renderTag(frames, 64, version);
    if (!tag)
        return 0;
    Id3v2Tag back;
    if (!back.readBytes(*tag, tag->size()) || !back.present() || back.tagVersion() != version)
        std::abort();
    if (back.title() != wanted.title || back.track() != wanted.track || !back.genre().isEmpty())
        std::abort();
    return 0;
}
