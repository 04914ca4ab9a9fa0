// Fuzzes the ID3v2 reader over the start of a file held in memory.
#include "tags/id3v2tag.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Id3v2Tag tag;
    tag.readBytes(bytes, bytes.size());
    // A shorter view of the same bytes (a file cut inside its tag) must be just as safe.
    Id3v2Tag cut;
    cut.readBytes(bytes.left(bytes.size() / 2), bytes.size());
    return 0;
}
