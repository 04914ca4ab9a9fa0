// The WAV report of kolvane-cli show: the RIFF/WAVE header, the INFO list and the ID3v2 chunk.
#include "show.h"

#include "tags/wavfile.h"

#include <QStringList>

#include <algorithm>

namespace kolvane::cli {

namespace {

// Builds the section for the INFO list. Without a list the section holds just "Present", so a
// reader can tell a missing list from one with empty fields.
ShowSection infoSection(const tags::RiffInfo &info)
{
    ShowSection s{QStringLiteral("RIFF INFO"), {}};
    s.add(QStringLiteral("Present"), info.present());
    if (!info.present())
        return s;
    const tags::Id3v2Fields f = info.fields();
    s.add(QStringLiteral("Title"), f.title);
    s.add(QStringLiteral("Artist"), f.artist);
    s.add(QStringLiteral("Album"), f.album);
    s.add(QStringLiteral("Track"), int(f.track));
    s.add(QStringLiteral("Year"), f.year);
    s.add(QStringLiteral("Genre"), f.genre);
    s.add(QStringLiteral("Comment"), f.comment);
    s.add(QStringLiteral("Copyright"), f.copyright);
    s.add(QStringLiteral("Software"), f.encoder);
    // Lists the raw entries under their ids. The name check keeps a repeated id to one line: two
    // entries with the id IART give a single "Entry IART", since the text is looked up by id and
    // would come out the same again.
    for (const tags::RiffInfoEntry &e : info.entries()) {
        const QString name = QStringLiteral("Entry ") + QString::fromLatin1(e.id);
        if (std::none_of(s.fields.begin(), s.fields.end(), [&](const ShowField &field) { return field.name == name; }))
            s.add(name, shownValue(info.text(e.id)));
    }
    return s;
}

} // namespace

// Fails only when the file cannot be read. A file that is read but is not valid still returns
// true, with a WAV section that ends after the chunk list.
bool showWavFile(const QString &path, ShowReport &report)
{
    tags::WavFile wav;
    if (!wav.readFile(path)) {
        report.error = QStringLiteral("cannot be read");
        return false;
    }
    ShowSection s{QStringLiteral("WAV"), {}};
    s.add(QStringLiteral("Valid"), wav.valid());
    QStringList chunks;
    for (const tags::RiffChunk &c : wav.chunks())
        chunks.append(QStringLiteral("%1 (%2 bytes)").arg(QString::fromLatin1(c.id)).arg(c.size));
    s.add(QStringLiteral("Chunks"), chunks.join(QStringLiteral(", ")));
    if (wav.valid()) {
        // A format tag without a known name is shown as the bare number, a known one as the name
        // with the number in brackets.
        const QString name = tags::wavFormatName(wav.formatTag());
        s.add(QStringLiteral("FormatTag"), name.isEmpty() ? QString::number(wav.formatTag())
                                                          : QStringLiteral("%1 (%2)").arg(name).arg(wav.formatTag()));
        s.add(QStringLiteral("Extensible"), wav.extensible());
        s.add(QStringLiteral("Channels"),
              QStringLiteral("%1 (%2)").arg(tags::wavChannelName(wav.channels())).arg(wav.channels()));
        // A qint64 holds every unsigned 32-bit value, where an int would turn those above
        // 2147483647 negative.
        s.add(QStringLiteral("SampleRate"), qint64(wav.sampleRate()));
        s.add(QStringLiteral("BytesPerSecond"), qint64(wav.bytesPerSecond()));
        s.add(QStringLiteral("BlockAlign"), int(wav.blockAlign()));
        s.add(QStringLiteral("BitsPerSample"), int(wav.bitsPerSample()));
        s.add(QStringLiteral("SampleNumber"), wav.sampleNumber());
        s.add(QStringLiteral("HeaderSize"), wav.headerSize());
        s.add(QStringLiteral("DataSize"), wav.dataSize());
        s.add(QStringLiteral("FileSize"), wav.fileSize());
        s.add(QStringLiteral("Duration"), wav.duration());
    }
    // The section is copied into the report here, so every field has to be added before this line.
    report.sections.append(s);
    if (wav.valid()) {
        report.sections.append(infoSection(wav.info()));
        report.sections.append(id3v2Section(wav.id3v2()));
    }
    return true;
}

} // namespace kolvane::cli
