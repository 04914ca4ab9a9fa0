// The Ogg Vorbis report of kolvane-cli show: the stream, the comments and an ID3v2 tag in front.
#include "show.h"

#include "tags/filesource.h"
#include "tags/id3v2tag.h"
#include "tags/oggvorbisfile.h"

#include <algorithm>

namespace kolvane::cli {

namespace {

// Mixes fields of the identification header, taken from id, with values that OggVorbisFile
// supplies. NominalBitRate and BitrateNominal are therefore separate fields: the first comes from
// the reader's method, the second from the header.
ShowSection streamSection(const tags::OggVorbisFile &ogg)
{
    const tags::VorbisIdentification &id = ogg.identification();
    ShowSection s{QStringLiteral("Ogg Vorbis"), {}};
    s.add(QStringLiteral("Valid"), ogg.isValid());
    s.add(QStringLiteral("FileLength"), ogg.fileLength());
    s.add(QStringLiteral("VorbisVersion"), qint64(id.vorbisVersion));
    s.add(QStringLiteral("Channels"),
          QStringLiteral("%1 (%2)").arg(tags::oggChannelName(id.channels)).arg(id.channels));
    s.add(QStringLiteral("SampleRate"), qint64(id.sampleRate));
    s.add(QStringLiteral("NominalBitRate"), int(ogg.nominalBitRate()));
    s.add(QStringLiteral("BitrateNominal"), id.bitrateNominal);
    s.add(QStringLiteral("BitrateMaximum"), id.bitrateMaximum);
    s.add(QStringLiteral("BitrateMinimum"), id.bitrateMinimum);
    // One byte packs two powers of two, the low four bits for the first block size and the high
    // four for the second. 0xB8 holds 8 and 11, which gives 256/2048.
    s.add(QStringLiteral("BlockSizes"),
          QStringLiteral("%1/%2").arg(1 << (id.blockSizes & 0x0F)).arg(1 << (id.blockSizes >> 4)));
    s.add(QStringLiteral("Samples"), ogg.samples());
    s.add(QStringLiteral("Duration"), ogg.duration());
    s.add(QStringLiteral("BitRate"), ogg.bitRate());
    s.add(QStringLiteral("Id3v2Size"), ogg.id3v2Size());
    return s;
}

// The known fields come first, then each comment as stored, so values the named methods do not
// cover are shown too.
ShowSection commentSection(const tags::OggVorbisFile &ogg)
{
    ShowSection s{QStringLiteral("Vorbis comments"), {}};
    s.add(QStringLiteral("Vendor"), ogg.vendor());
    s.add(QStringLiteral("Title"), ogg.title());
    s.add(QStringLiteral("Artist"), ogg.artist());
    s.add(QStringLiteral("Album"), ogg.album());
    s.add(QStringLiteral("Track"), int(ogg.track()));
    s.add(QStringLiteral("Date"), ogg.date());
    s.add(QStringLiteral("Genre"), ogg.genre());
    s.add(QStringLiteral("Comment"), ogg.comment());
    for (const auto &[name, value] : ogg.comments()) {
        QString key = QStringLiteral("Comment ") + name;
        // Vorbis comments may repeat a name, for example one ARTIST per performer. The second
        // becomes "Comment ARTIST #2" and the next "#3", so field names stay unique in the
        // section.
        for (int n = 2;
             std::any_of(s.fields.begin(), s.fields.end(), [&](const ShowField &f) { return f.name == key; }); ++n)
            key = QStringLiteral("Comment %1 #%2").arg(name).arg(n);
        // Comments can carry embedded pictures as long text, which shownValue cuts.
        s.add(key, shownValue(value));
    }
    return s;
}

} // namespace

// Both failures set report.error and leave the sections untouched. The message for a failed read
// names the two things the reader looks for, as opening the file had already worked.
bool showOggFile(const QString &path, ShowReport &report)
{
    tags::FileSource source;
    if (!source.open(path)) {
        report.error = source.errorString();
        return false;
    }
    tags::OggVorbisFile ogg;
    if (!ogg.readFrom(source)) {
        report.error = QStringLiteral("not an Ogg Vorbis stream (no Ogg page or no identification header)");
        return false;
    }
    report.sections.append(streamSection(ogg));
    report.sections.append(commentSection(ogg));
    // An ID3v2 tag is unusual in an Ogg file, so its section appears only when there is one,
    // whereas the MP3 and Monkey's Audio reports show a missing tag as Present = false.
    // OggVorbisFile supplies only its size here, so the fields are read from the same source by
    // the tag reader.
    if (ogg.id3v2Size() > 0) {
        tags::Id3v2Tag id3v2;
        id3v2.readFrom(source);
        report.sections.append(id3v2Section(id3v2));
    }
    return true;
}

} // namespace kolvane::cli
