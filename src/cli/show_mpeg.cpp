// The MP3 report of kolvane-cli show: the two ID3 tags and the MPEG audio stream.
#include "show.h"

#include "tags/filesource.h"
#include "tags/mpegaudio.h"

namespace kolvane::cli {

namespace {

ShowSection mpegSection(const tags::TMPEGaudio &mpeg)
{
    ShowSection s{QStringLiteral("MPEG audio"), {}};
    s.add(QStringLiteral("Valid"), mpeg.IsValid());
    if (!mpeg.Frame().Found)
        return s;
    const auto indexed = [&s](const QString &name, int index, const QString &word) {
        s.add(name, QStringLiteral("%1 (%2)").arg(word).arg(index));
    };
    indexed(QStringLiteral("Version"), mpeg.Version(), tags::MpegVersionName(mpeg.Version()));
    indexed(QStringLiteral("Layer"), mpeg.Layer(), tags::MpegLayerName(mpeg.Layer()));
    s.add(QStringLiteral("BitRate"), int(mpeg.BitRate()));
    s.add(QStringLiteral("SampleRate"), int(mpeg.SampleRate()));
    indexed(QStringLiteral("ChannelMode"), mpeg.ChannelMode(), tags::ChannelModeName(mpeg.ChannelMode()));
    indexed(QStringLiteral("Emphasis"), mpeg.Emphasis(), tags::EmphasisName(mpeg.Emphasis()));
    s.add(QStringLiteral("CrcProtected"), mpeg.CrcProtected());
    s.add(QStringLiteral("Copyrighted"), mpeg.Copyrighted());
    s.add(QStringLiteral("Original"), mpeg.Original());
    s.add(QStringLiteral("FrameCount"), mpeg.FrameCount());
    s.add(QStringLiteral("Duration"), mpeg.Duration());
    s.add(QStringLiteral("FirstFrame"), qint64(mpeg.Frame().Position));
    s.add(QStringLiteral("FrameSize"), int(mpeg.Frame().Size));
    const tags::VBRData &vbr = mpeg.Vbr();
    s.add(QStringLiteral("VbrHeader"), vbr.Present ? QString::fromLatin1(vbr.Kind) : QStringLiteral("none"));
    if (vbr.Present) {
        s.add(QStringLiteral("VbrFrames"), vbr.FrameCount);
        s.add(QStringLiteral("VbrBytes"), vbr.ByteCount);
        s.add(QStringLiteral("VbrQuality"), int(vbr.Quality));
    }
    indexed(QStringLiteral("EncoderId"), mpeg.EncoderId(), tags::MpegEncoderName(mpeg.EncoderId()));
    s.add(QStringLiteral("EncoderText"), mpeg.EncoderText());
    return s;
}

} // namespace

bool showMpegFile(const QString &path, ShowReport &report)
{
    tags::FileSource source;
    if (!source.open(path)) {
        report.error = source.errorString();
        return false;
    }
    tags::TMPEGaudio mpeg;
    if (!mpeg.ReadFrom(source)) {
        report.error = source.size() < 10 ? QStringLiteral("shorter than 10 bytes") : QStringLiteral("cannot be read");
        return false;
    }
    if (mpeg.Frame().Found) {
        report.sections.append(id3v2Section(mpeg.Id3v2()));
        report.sections.append(id3v1Section(mpeg.Id3v1()));
    } else {
        // Without a stream the analysis keeps no tags; read them on their own from the same file.
        tags::TID3v2 id3v2;
        tags::TID3v1 id3v1;
        id3v2.ReadFrom(source);
        id3v1.ReadFrom(source);
        report.sections.append(id3v2Section(id3v2));
        report.sections.append(id3v1Section(id3v1));
    }
    report.sections.append(mpegSection(mpeg));
    return true;
}

} // namespace kolvane::cli
