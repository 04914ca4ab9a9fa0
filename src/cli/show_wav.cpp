// The WAV report of kolvane-cli show: the RIFF/WAVE header.
#include "show.h"

#include "tags/wavfile.h"

#include <QStringList>

namespace kolvane::cli {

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
        const QString name = tags::wavFormatName(wav.formatTag());
        s.add(QStringLiteral("FormatTag"), name.isEmpty() ? QString::number(wav.formatTag())
                                                          : QStringLiteral("%1 (%2)").arg(name).arg(wav.formatTag()));
        s.add(QStringLiteral("Extensible"), wav.extensible());
        s.add(QStringLiteral("Channels"),
              QStringLiteral("%1 (%2)").arg(tags::wavChannelName(wav.channels())).arg(wav.channels()));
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
    report.sections.append(s);
    return true;
}

} // namespace kolvane::cli
