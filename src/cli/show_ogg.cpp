// The Ogg Vorbis report of kolvane-cli show: the stream, the comments and an ID3v2 tag in front.
#include "show.h"

#include "tags/filesource.h"
#include "tags/id3v2.h"
#include "tags/oggvorbis.h"

#include <algorithm>

namespace kolvane::cli {

namespace {

ShowSection streamSection(const tags::TOggVorbis &ogg)
{
    const tags::VorbisIdentification &id = ogg.Identification();
    ShowSection s{QStringLiteral("Ogg Vorbis"), {}};
    s.add(QStringLiteral("Valid"), ogg.IsValid());
    s.add(QStringLiteral("FileLength"), ogg.FileLength());
    s.add(QStringLiteral("VorbisVersion"), qint64(id.vorbisVersion));
    s.add(QStringLiteral("Channels"), QStringLiteral("%1 (%2)").arg(tags::OggChannelName(id.channels)).arg(id.channels));
    s.add(QStringLiteral("SampleRate"), qint64(id.sampleRate));
    s.add(QStringLiteral("NominalBitRate"), int(ogg.NominalBitRate()));
    s.add(QStringLiteral("BitrateNominal"), id.bitrateNominal);
    s.add(QStringLiteral("BitrateMaximum"), id.bitrateMaximum);
    s.add(QStringLiteral("BitrateMinimum"), id.bitrateMinimum);
    s.add(QStringLiteral("BlockSizes"), QStringLiteral("%1/%2").arg(1 << (id.blockSizes & 0x0F)).arg(1 << (id.blockSizes >> 4)));
    s.add(QStringLiteral("Samples"), ogg.Samples());
    s.add(QStringLiteral("Duration"), ogg.Duration());
    s.add(QStringLiteral("BitRate"), ogg.BitRate());
    s.add(QStringLiteral("Id3v2Size"), ogg.Id3v2Size());
    return s;
}

ShowSection commentSection(const tags::TOggVorbis &ogg)
{
    ShowSection s{QStringLiteral("Vorbis comments"), {}};
    s.add(QStringLiteral("Vendor"), ogg.Vendor());
    s.add(QStringLiteral("Title"), ogg.Title());
    s.add(QStringLiteral("Artist"), ogg.Artist());
    s.add(QStringLiteral("Album"), ogg.Album());
    s.add(QStringLiteral("Track"), int(ogg.Track()));
    s.add(QStringLiteral("Date"), ogg.Date());
    s.add(QStringLiteral("Genre"), ogg.Genre());
    s.add(QStringLiteral("Comment"), ogg.Comment());
    for (const auto &[name, value] : ogg.comments()) {
        QString key = QStringLiteral("Comment ") + name;
        for (int n = 2; std::any_of(s.fields.begin(), s.fields.end(), [&](const ShowField &f) { return f.name == key; }); ++n)
            key = QStringLiteral("Comment %1 #%2").arg(name).arg(n);
        s.add(key, shownValue(value));
    }
    return s;
}

} // namespace

bool showOggFile(const QString &path, ShowReport &report)
{
    tags::FileSource source;
    if (!source.open(path)) {
        report.error = source.errorString();
        return false;
    }
    tags::TOggVorbis ogg;
    if (!ogg.ReadFrom(source)) {
        report.error = QStringLiteral("not an Ogg Vorbis stream (no Ogg page or no identification header)");
        return false;
    }
    report.sections.append(streamSection(ogg));
    report.sections.append(commentSection(ogg));
    if (ogg.Id3v2Size() > 0) {
        tags::TID3v2 id3v2;
        id3v2.ReadFrom(source);
        report.sections.append(id3v2Section(id3v2));
    }
    return true;
}

} // namespace kolvane::cli
