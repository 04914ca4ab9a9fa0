// The Monkey's Audio report of kolvane-cli show: the three tags and the stream header.
#include "show.h"

#include "tags/apetag.h"
#include "tags/monkeysaudiofile.h"

#include <algorithm>

namespace kolvane::cli {

// Also used for the Vorbis comments in show_ogg.cpp. A text of exactly 1000 characters comes back
// whole; one of 1001 becomes its first 1000 followed by "... (1001 characters)". The length is
// QString's size(), which counts UTF-16 units.
QString shownValue(const QString &text)
{
    constexpr qsizetype kShown = 1000;
    if (text.size() <= kShown)
        return text;
    return text.left(kShown) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// Shows the tag in two passes: first the fields the reader knows by name, then each stored item
// under its own key. A title can thus appear both as Title and as an item, and the "Item " prefix
// keeps the two names apart.
ShowSection apeSection(const tags::ApeTag &tag)
{
    ShowSection s{QStringLiteral("APE tag"), {}};
    s.add(QStringLiteral("Present"), tag.present());
    if (!tag.present())
        return s;
    s.add(QStringLiteral("Version"), tag.tagVersion());
    s.add(QStringLiteral("Size"), tag.tagSize());
    s.add(QStringLiteral("Title"), tag.title());
    s.add(QStringLiteral("Artist"), tag.artist());
    s.add(QStringLiteral("Album"), tag.album());
    s.add(QStringLiteral("Track"), int(tag.track()));
    s.add(QStringLiteral("Year"), tag.year());
    s.add(QStringLiteral("Genre"), tag.genre());
    s.add(QStringLiteral("Comment"), tag.comment());
    s.add(QStringLiteral("Copyright"), tag.copyright());
    for (const tags::ApeItem &item : tag.items()) {
        // Binary items are given only by their size, as their bytes are not text; text items may
        // be cut by shownValue.
        const QString value = item.isText() ? shownValue(tag.itemText(item))
                                            : QStringLiteral("(binary, %1 bytes)").arg(item.value.size());
        QString name = QStringLiteral("Item ") + QString::fromLatin1(item.key);
        // Keeps field names unique within the section when a key repeats. Three items with the key
        // Artist become "Item Artist", "Item Artist #2" and "Item Artist #3"; counting starts at 2
        // because the first keeps the plain name. The comparison respects case.
        for (int n = 2;
             std::any_of(s.fields.begin(), s.fields.end(), [&](const ShowField &f) { return f.name == name; }); ++n)
            name = QStringLiteral("Item %1 #%2").arg(QString::fromLatin1(item.key)).arg(n);
        s.add(name, value);
    }
    return s;
}

namespace {

// Puts stored header values next to values that MonkeysAudioFile works out, such as the duration.
ShowSection monkeySection(const tags::MonkeysAudioFile &m)
{
    ShowSection s{QStringLiteral("Monkey's Audio"), {}};
    const tags::MonkeyHeader &h = m.header();
    s.add(QStringLiteral("Valid"), m.isValid());
    s.add(QStringLiteral("FileLength"), m.fileLength());
    // The stream header follows an ID3v2 tag at the front of the file, so the size of that tag is
    // also the header's offset.
    s.add(QStringLiteral("HeaderPosition"), m.id3v2Size());
    // An empty identifier means that no header was found. The section then ends after three fields
    // instead of showing header values that were not read.
    if (h.headerId.isEmpty())
        return s;
    s.add(QStringLiteral("Layout"),
          h.hasDescriptor() ? QStringLiteral("descriptor and header") : QStringLiteral("single header"));
    // The readable form is trimmed so that no padding stands between it and the raw number in
    // brackets.
    s.add(QStringLiteral("Version"),
          QStringLiteral("%1 (%2)").arg(tags::monkeyVersionText(h.versionNumber).trimmed()).arg(h.versionNumber));
    s.add(QStringLiteral("CompressionLevel"), int(h.compressionLevel));
    s.add(QStringLiteral("FormatFlags"), int(h.formatFlags));
    s.add(QStringLiteral("Channels"),
          QStringLiteral("%1 (%2)").arg(tags::monkeyChannelName(h.channels)).arg(h.channels));
    // qint64 can hold any unsigned 32-bit number without a change of sign, which a plain int
    // cannot.
    s.add(QStringLiteral("SampleRate"), qint64(h.sampleRate));
    s.add(QStringLiteral("BitsPerSample"), int(m.bitsPerSample()));
    s.add(QStringLiteral("BlocksPerFrame"), m.blocksPerFrame());
    s.add(QStringLiteral("TotalFrames"), qint64(h.totalFrames));
    s.add(QStringLiteral("FinalFrameBlocks"), qint64(h.finalFrameBlocks));
    s.add(QStringLiteral("SampleCount"), m.sampleCount());
    s.add(QStringLiteral("Duration"), m.duration());
    s.add(QStringLiteral("PeakLevel"), qint64(h.peakLevel));
    s.add(QStringLiteral("PeakLevelPercent"), tags::peakLevelPercent(h.formatFlags, h.peakLevel));
    s.add(QStringLiteral("SeekElements"), qint64(h.seekElements));
    s.add(QStringLiteral("WavHeaderBytes"), qint64(h.wavHeaderBytes));
    s.add(QStringLiteral("WavTerminatingBytes"), qint64(h.wavTerminatingBytes));
    return s;
}

} // namespace

// On failure, report.error is set and no section is added. A true result means only that the file
// was read; whether the stream is valid is told by the Valid field of the last section. The three
// tag sections are added even for tags the file does not have.
bool showMonkeyFile(const QString &path, ShowReport &report)
{
    tags::MonkeysAudioFile m;
    if (!m.readFile(path)) {
        report.error = QStringLiteral("cannot be read");
        return false;
    }
    report.sections.append(apeSection(m.apeTag()));
    report.sections.append(id3v2Section(m.id3v2()));
    report.sections.append(id3v1Section(m.id3v1()));
    report.sections.append(monkeySection(m));
    return true;
}

} // namespace kolvane::cli
