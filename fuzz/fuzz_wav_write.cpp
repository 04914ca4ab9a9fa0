// Reads a WAV file from arbitrary bytes, writes its tag, and reads it again: the new fields must
// read back and the audio data must be unchanged.
#include "fuzzinput.h"
#include "tags/wavfile.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::WavFile;
    const QString path = kolvane::fuzz::writeInput(data, size);
    WavFile before;
    if (!before.readFile(path))
        return 0;
    const QByteArray audio =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).mid(before.headerSize(), before.dataSize());
    kolvane::tags::Id3v2Tag tag;
    tag.setTitle(QString(int(size % 300), QChar(u'\u00e9')));
    tag.setArtist(before.tagFields().artist);
    tag.setTrack(quint16(size % 200));
    if (!WavFile::writeTag(path, tag))
        return 0;
    WavFile after;
    QFile file(path);
    if (!after.readFile(path) || !after.valid() || !file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray written = file.readAll();
    // An emptied field may show an entry of an INFO list the writer could not parse whole.
    if ((!tag.title().isEmpty() && after.tagFields().title != tag.title())
        || (tag.track() != 0 && after.tagFields().track != tag.track())
        || written.mid(after.headerSize(), after.dataSize()) != audio || qint64(written.size()) < after.fileSize())
        std::abort();
    return 0;
}
