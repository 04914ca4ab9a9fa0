// Reads an MP4 audio file from arbitrary bytes, writes its metadata, and reads it again: the new
// fields must read back, the stream values and the media data must be unchanged.
#include "fuzzinput.h"
#include "tags/mp4file.h"

#include <QFile>

#include <cstdlib>

namespace {

// The payloads of the top-level mdat atoms, in order.
QByteArray mediaData(const QByteArray &file)
{
    QList<kolvane::tags::Mp4Atom> atoms;
    QByteArray data;
    qint64 end = file.size();
    // Bytes after the last whole atom are not an atom; parse what parses.
    while (end > 0 && !kolvane::tags::parseMp4Atoms(file, 0, end, atoms))
        --end;
    for (const kolvane::tags::Mp4Atom &a : atoms)
        if (a.type == "mdat")
            data += file.mid(a.payload(), a.size - a.headerSize);
    return data;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::Mp4File;
    const QString path = kolvane::fuzz::writeInput(data, size);
    Mp4File before;
    if (!before.readFile(path))
        return 0;
    const QByteArray media = mediaData(readAll(path));
    kolvane::tags::TagFields fields = before.fields();
    fields.title = QString(int(size % 300), QChar(u'\u00e9'));
    fields.track = int(size % 200);
    before.setFields(fields, kolvane::tags::FieldMask(kolvane::tags::Field::Title) | kolvane::tags::Field::Track);
    before.setCompilation(!before.compilation());
    if (!before.writeFile(path))
        return 0;
    Mp4File after;
    if (!after.readFile(path))
        std::abort();
    if (after.fields().title != fields.title || after.fields().track != fields.track
        || after.compilation() != before.compilation() || after.sampleRate() != before.sampleRate()
        || after.samples() != before.samples() || after.channels() != before.channels()
        || mediaData(readAll(path)) != media)
        std::abort();
    return 0;
}
