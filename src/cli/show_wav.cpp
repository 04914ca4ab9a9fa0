// The WAV report of kolvane-cli show: the RIFF/WAVE header.
#include "show.h"

#include "tags/wavfile.h"

#include <QStringList>

namespace kolvane::cli {

bool showWavFile(const QString &path, ShowReport &report)
{
    tags::TWAVfile wav;
    if (!wav.ReadFile(path)) {
        report.error = QStringLiteral("cannot be read");
        return false;
    }
    ShowSection s{QStringLiteral("WAV"), {}};
    s.add(QStringLiteral("Valid"), wav.Valid());
    QStringList chunks;
    for (const tags::RiffChunk &c : wav.chunks())
        chunks.append(QStringLiteral("%1 (%2 bytes)").arg(QString::fromLatin1(c.id)).arg(c.size));
    s.add(QStringLiteral("Chunks"), chunks.join(QStringLiteral(", ")));
    if (wav.Valid()) {
        const QString name = tags::WavFormatName(wav.FormatTag());
        s.add(QStringLiteral("FormatTag"), name.isEmpty() ? QString::number(wav.FormatTag())
                                                          : QStringLiteral("%1 (%2)").arg(name).arg(wav.FormatTag()));
        s.add(QStringLiteral("Extensible"), wav.Extensible());
        s.add(QStringLiteral("Channels"), QStringLiteral("%1 (%2)").arg(tags::WavChannelName(wav.Channels())).arg(wav.Channels()));
        s.add(QStringLiteral("SampleRate"), qint64(wav.SampleRate()));
        s.add(QStringLiteral("BytesPerSecond"), qint64(wav.BytesPerSecond()));
        s.add(QStringLiteral("BlockAlign"), int(wav.BlockAlign()));
        s.add(QStringLiteral("BitsPerSample"), int(wav.BitsPerSample()));
        s.add(QStringLiteral("SampleNumber"), wav.SampleNumber());
        s.add(QStringLiteral("HeaderSize"), wav.HeaderSize());
        s.add(QStringLiteral("DataSize"), wav.DataSize());
        s.add(QStringLiteral("FileSize"), wav.FileSize());
        s.add(QStringLiteral("Duration"), wav.Duration());
    }
    report.sections.append(s);
    return true;
}

} // namespace kolvane::cli
