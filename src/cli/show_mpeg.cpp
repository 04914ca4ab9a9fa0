// The MP3 report of kolvane-cli show: the two ID3 tags, the APE tag and the MPEG audio stream.
#include "show.h"

#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/mpegaudiofile.h"

namespace kolvane::cli {

namespace {

// Valid is added before the check for a frame, so the section has content even for a file without
// MPEG audio.
ShowSection mpegSection(const tags::MpegAudioFile &mpeg)
{
    ShowSection s{QStringLiteral("MPEG audio"), {}};
    s.add(QStringLiteral("Valid"), mpeg.isValid());
    if (!mpeg.frame().found)
        return s;
    // Writes a coded value as its word with the code in brackets, so a word W with index 2 becomes
    // "W (2)". The lambda holds s by reference and must not outlive this function.
    const auto indexed = [&s](const QString &name, int index, const QString &word) {
        s.add(name, QStringLiteral("%1 (%2)").arg(word).arg(index));
    };
    indexed(QStringLiteral("Version"), mpeg.version(), tags::mpegVersionName(mpeg.version()));
    indexed(QStringLiteral("Layer"), mpeg.layer(), tags::mpegLayerName(mpeg.layer()));
    s.add(QStringLiteral("BitRate"), int(mpeg.bitRate()));
    s.add(QStringLiteral("SampleRate"), int(mpeg.sampleRate()));
    indexed(QStringLiteral("ChannelMode"), mpeg.channelMode(), tags::channelModeName(mpeg.channelMode()));
    indexed(QStringLiteral("Emphasis"), mpeg.emphasis(), tags::emphasisName(mpeg.emphasis()));
    s.add(QStringLiteral("CrcProtected"), mpeg.crcProtected());
    s.add(QStringLiteral("Copyrighted"), mpeg.copyrighted());
    s.add(QStringLiteral("Original"), mpeg.original());
    s.add(QStringLiteral("FrameCount"), mpeg.frameCount());
    s.add(QStringLiteral("Duration"), mpeg.duration());
    s.add(QStringLiteral("AudioStart"), mpeg.audioStart());
    s.add(QStringLiteral("FirstFrame"), qint64(mpeg.frame().position));
    s.add(QStringLiteral("FrameSize"), int(mpeg.frame().size));
    const tags::VbrHeader &vbr = mpeg.vbr();
    // Without a VBR header the field says "none" and the three numbers are left out, so that a
    // missing header is not mistaken for one with zero counts.
    s.add(QStringLiteral("VbrHeader"), vbr.present ? QString::fromLatin1(vbr.kind) : QStringLiteral("none"));
    if (vbr.present) {
        s.add(QStringLiteral("VbrFrames"), vbr.frameCount);
        s.add(QStringLiteral("VbrBytes"), vbr.byteCount);
        s.add(QStringLiteral("VbrQuality"), int(vbr.quality));
    }
    indexed(QStringLiteral("EncoderId"), mpeg.encoderId(), tags::mpegEncoderName(mpeg.encoderId()));
    s.add(QStringLiteral("EncoderText"), mpeg.encoderText());
    return s;
}

} // namespace

// Opens the file once and hands the same source to the stream analysis and the tag readers. An
// open error is reported in the source's own words.
bool showMpegFile(const QString &path, ShowReport &report)
{
    tags::FileSource source;
    if (!source.open(path)) {
        report.error = source.errorString();
        return false;
    }
    tags::MpegAudioFile mpeg;
    if (!mpeg.readFrom(source)) {
        // A file of 9 bytes gets the message about its length, while one of 10 bytes or more that
        // still fails gets the general one.
        report.error = source.size() < 10 ? QStringLiteral("shorter than 10 bytes") : QStringLiteral("cannot be read");
        return false;
    }
    // With a frame, the tags already read by the analysis are used, which avoids reading them a
    // second time.
    if (mpeg.frame().found) {
        report.sections.append(id3v2Section(mpeg.id3v2()));
        report.sections.append(id3v1Section(mpeg.id3v1()));
    } else {
        // Without a stream the analysis keeps no tags; read them on their own from the same file.
        tags::Id3v2Tag id3v2;
        tags::Id3v1Tag id3v1;
        // No result is checked here, because the section functions ask present() and show a
        // missing tag as Present = false.
        id3v2.readFrom(source);
        id3v1.readFrom(source);
        report.sections.append(id3v2Section(id3v2));
        report.sections.append(id3v1Section(id3v1));
    }
    // The APE tag is read separately in both cases, whether or not a frame was found.
    tags::ApeTag ape;
    ape.readFrom(source);
    report.sections.append(apeSection(ape));
    // Added even when no frame was found. Such a file still returns true, with its tag sections
    // and an MPEG section that holds only Valid.
    report.sections.append(mpegSection(mpeg));
    return true;
}

} // namespace kolvane::cli
