#include "mediafile.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/genres.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2frame.h"
#include "tags/id3v2tag.h"
#include "tags/monkeysaudiofile.h"
#include "tags/mpegaudiofile.h"
#include "tags/oggvorbisfile.h"
#include "tags/tagtext.h"
#include "tags/wavfile.h"
#include "tags/writejournal.h"

#include <QDateTime>
#include <QFileInfo>

#include <ctime>

namespace kolvane {

using namespace kolvane::tags;

namespace {

constexpr int kClampSmall = 32000;
constexpr int kClampLarge = 2000000000;

// Title, artist, album, comment and track: every tag kind carries them.
template <typename Tag>
void fillCommon(const Tag &t, TagFields &info)
{
    info.title = t.title();
    info.artist = t.artist();
    info.album = t.album();
    info.comment = t.comment();
    info.track = t.track();
}

void fillFrom(const Id3v1Tag &t, TagFields &info)
{
    fillCommon(t, info);
    info.year = t.year();
    info.genre = t.genreName();
}

void fillFrom(const Id3v2Fields &f, TagFields &info)
{
    info.title = f.title;
    info.artist = f.artist;
    info.album = f.album;
    info.comment = f.comment;
    info.track = f.track;
    info.year = f.year;
    info.genre = f.genre;
    info.composer = f.composer;
    info.encoder = f.encoder;
    info.copyright = f.copyright;
    info.language = f.language;
    info.link = f.link;
}

void fillFrom(const Id3v2Tag &t, TagFields &info)
{
    fillFrom(t.fields(), info);
}

void fillFrom(const ApeTag &t, TagFields &info)
{
    fillCommon(t, info);
    info.year = t.year();
    info.genre = t.genre();
    info.copyright = t.copyright();
}

void fillFrom(const OggVorbisFile &t, TagFields &info)
{
    fillCommon(t, info);
    info.genre = t.genre();
}

// Takes the first present tag of the order; the fallback takes a whole tag or nothing.
bool fillFromFirstPresent(const MonkeysAudioFile &m, std::initializer_list<int> order, TagFields &info)
{
    for (const int type : order) {
        if (type == TagApe && m.apeTag().present()) {
            fillFrom(m.apeTag(), info);
            return true;
        }
        if (type == TagId3v2 && m.id3v2().present()) {
            fillFrom(m.id3v2(), info);
            return true;
        }
        if (type == TagId3v1 && m.id3v1().present()) {
            fillFrom(m.id3v1(), info);
            return true;
        }
    }
    return false;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Whether an ID3v1 text is only the copy that an ID3v1 field of `width` characters makes of
// `original` (every character ISO-8859-1 cannot hold as "?", cut to the field), and so says less.
bool isId3v1CopyOf(const QString &id3v1Text, const QString &original, int width)
{
    if (id3v1Text.isEmpty() || id3v1Text == original)
        return false;
    return id3v1Text == trimmedRight(QString::fromLatin1(toLatin1Lossy(original).left(width)));
}

// The tag fields of an MP3 file. The first present tag of the order MP3_PRIMARY_TAG gives fills
// every field: 0 (the default) ID3v2, APE, ID3v1; any other value ID3v1, ID3v2, APE. Tags are not
// merged, with one exception: an ID3v1 title, artist, album or comment that is only the ID3v1
// copy of the same field of the ID3v2 or APE tag (a "?" for each character outside ISO-8859-1,
// cut to the field) gives way to it: the ID3v1 tag was written from it and says less.
void fillMp3Fields(const Id3v2Tag &v2, const ApeTag &ape, const Id3v1Tag &v1, int mp3PrimaryTag, TagFields &info)
{
    if (mp3PrimaryTag == 0) {
        if (v2.present())
            fillFrom(v2, info);
        else if (ape.present())
            fillFrom(ape, info);
        else if (v1.present())
            fillFrom(v1, info);
        return;
    }
    if (!v1.present()) {
        if (v2.present())
            fillFrom(v2, info);
        else if (ape.present())
            fillFrom(ape, info);
        return;
    }
    fillFrom(v1, info);
    // A comment is cut to 28 characters by writers that always leave room for a track number.
    const auto copyOf = [](const QString &id3v1Text, const QString &original, bool comment) {
        return isId3v1CopyOf(id3v1Text, original, 30) || (comment && isId3v1CopyOf(id3v1Text, original, 28));
    };
    const auto upgrade = [&](QString &field, QString (Id3v2Tag::*fromV2)() const, QString (ApeTag::*fromApe)() const,
                             bool comment = false) {
        if (v2.present() && copyOf(field, (v2.*fromV2)(), comment))
            field = (v2.*fromV2)();
        else if (ape.present() && copyOf(field, (ape.*fromApe)(), comment))
            field = (ape.*fromApe)();
    };
    upgrade(info.title, &Id3v2Tag::title, &ApeTag::title);
    upgrade(info.artist, &Id3v2Tag::artist, &ApeTag::artist);
    upgrade(info.album, &Id3v2Tag::album, &ApeTag::album);
    upgrade(info.comment, &Id3v2Tag::comment, &ApeTag::comment, true);
}

int yearNumber(const QString &text)
{
    bool ok = false;
    const long long year = text.toLongLong(&ok);
    return ok ? clampInt(year, kClampSmall) : 0;
}

bool readMp3(FileSource &source, const GeneralSettings &settings, TagFields &comment, StreamInfo &e, QString *error)
{
    MpegAudioFile mpeg;
    if (!mpeg.readFrom(source) || !mpeg.isValid()) {
        setError(error, QStringLiteral("no valid MPEG audio stream"));
        return false;
    }
    e.layer = mpeg.layer();
    e.version = mpeg.version();
    e.bitRate = mpeg.bitRate();
    e.sampleRate = mpeg.sampleRate();
    e.channelMode = mpeg.channelMode();
    e.encoderText = mpeg.encoderText();
    e.duration = mpeg.duration();
    e.frameCount = mpeg.frameCount();
    e.crc = mpeg.crcProtected() ? 1 : 0;
    e.copyrightBit = mpeg.copyrighted() ? 1 : 0;
    e.originalBit = mpeg.original() ? 1 : 0;
    e.emphasis = mpeg.emphasis();
    ApeTag ape;
    ape.readFrom(source);
    fillMp3Fields(mpeg.id3v2(), ape, mpeg.id3v1(), settings.mp3PrimaryTag, comment);
    return true;
}

bool readWav(FileSource &source, TagFields &comment, StreamInfo &e, QString *error)
{
    WavFile wav;
    if (!wav.readFrom(source) || !wav.valid()) {
        setError(error, QStringLiteral("no valid RIFF/WAVE header"));
        return false;
    }
    e.layer = wav.blockAlign();
    e.version = wav.formatTag();
    e.bitRate = wav.bitsPerSample();
    e.sampleRate = clampInt(wav.sampleRate(), kClampLarge);
    e.channelMode = wav.channels();
    e.duration = wav.duration();
    e.frameCount = clampInt(wav.bytesPerSecond(), kClampLarge);
    if (wav.hasTag())
        fillFrom(wav.tagFields(), comment);
    return true;
}

bool readOgg(FileSource &source, const GeneralSettings &settings, TagFields &comment, StreamInfo &e, QString *error)
{
    OggVorbisFile ogg;
    if (!ogg.readFrom(source) || !ogg.isValid()) {
        setError(error, QStringLiteral("no valid Ogg Vorbis stream"));
        return false;
    }
    e.bitRate = ogg.bitRate();
    e.sampleRate = clampInt(ogg.sampleRate(), kClampLarge);
    e.channelMode = ogg.channels();
    e.duration = ogg.duration();
    if (settings.oggUseId3) {
        Id3v2Tag v2;
        if (v2.readFrom(source) && v2.present())
            fillFrom(v2, comment);
    } else {
        fillFrom(ogg, comment);
    }
    return true;
}

bool readMonkey(FileSource &source, const GeneralSettings &settings, TagFields &comment, StreamInfo &e, QString *error)
{
    MonkeysAudioFile mac;
    if (!mac.readFrom(source) || !mac.isValid()) {
        setError(error, QStringLiteral("no valid Monkey's Audio header"));
        return false;
    }
    const MonkeyHeader &h = mac.header();
    e.layer = clampInt(h.peakLevel, kClampLarge);
    e.version = h.versionNumber;
    e.bitRate = mac.bitsPerSample();
    e.sampleRate = clampInt(h.sampleRate, kClampLarge);
    e.channelMode = h.channels;
    e.encoderText = QString::number(h.finalFrameBlocks);
    e.duration = mac.duration();
    e.frameCount = clampInt(h.totalFrames, kClampLarge);
    e.emphasis = h.formatFlags;
    switch (settings.macPrimaryTag) {
    case 0:
        fillFromFirstPresent(mac, {TagApe, TagId3v2, TagId3v1}, comment);
        break;
    case 1:
        fillFromFirstPresent(mac, {TagId3v1, TagApe, TagId3v2}, comment);
        break;
    case 2:
        fillFromFirstPresent(mac, {TagId3v2, TagApe, TagId3v1}, comment);
        break;
    default:
        break;
    }
    return true;
}

// The local calendar day of a file's modification time: the archive keeps the day only. Qt reads
// the time zone anew for every local date-time it makes, so the date-time is made once per day
// seen; the C library's localtime_r keeps its zone.
QDateTime localDayOf(qint64 msecs)
{
    const time_t secs = time_t(msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000);
    struct tm parts {
    };
    if (!::localtime_r(&secs, &parts))
        return QDateTime::fromMSecsSinceEpoch(msecs);
    const QDate day(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    thread_local QDate lastDay;
    thread_local QDateTime lastValue;
    if (day != lastDay) {
        lastDay = day;
        lastValue = QDateTime(day, QTime(0, 0));
    }
    return lastValue;
}

// The time a row is added, made anew once a second (the archive keeps whole seconds).
QDateTime nowToTheSecond()
{
    thread_local time_t lastSecond = -1;
    thread_local QDateTime lastValue;
    const time_t now = ::time(nullptr);
    if (now != lastSecond) {
        lastSecond = now;
        lastValue = QDateTime::currentDateTime();
    }
    return lastValue;
}

bool isReadFormat(int format)
{
    return format == FormatMp3 || format == FormatWav || format == FormatOgg || format == FormatMonkey;
}

// Opens the file once for all its readers, with its first and last blocks read ahead.
bool openForReading(FileSource &source, const QString &path, QString *error)
{
    if (!source.open(path, FileSource::Prefetch::HeadAndTail)) {
        setError(error, QStringLiteral("cannot open the file: ") + source.errorString());
        return false;
    }
    if (source.size() == 0) {
        setError(error, QStringLiteral("the file is empty"));
        return false;
    }
    return true;
}

bool readOpenFile(FileSource &source, int format, const GeneralSettings &settings, TagFields &comment,
                  StreamInfo &encoder, QString *error)
{
    switch (format) {
    case FormatMp3:
        return readMp3(source, settings, comment, encoder, error);
    case FormatWav:
        return readWav(source, comment, encoder, error);
    case FormatOgg:
        return readOgg(source, settings, comment, encoder, error);
    default:
        return readMonkey(source, settings, comment, encoder, error);
    }
}

} // namespace

bool readTagFields(const QString &path, int tagType, TagFields &info)
{
    switch (tagType) {
    case TagId3v1: {
        Id3v1Tag t;
        if (!t.readFile(path) || !t.present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagId3v2: {
        if (formatOfFile(path) == FormatWav) {
            // A WAV file's tag is its ID3v2 chunk, with its INFO list filling the fields it leaves empty.
            WavFile wav;
            if (!wav.readFile(path) || !wav.hasTag())
                return false;
            fillFrom(wav.tagFields(), info);
            return true;
        }
        Id3v2Tag t;
        if (!t.readFile(path) || !t.present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagApe: {
        ApeTag t;
        if (!t.readFile(path) || !t.present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagOgg: {
        OggVorbisFile t;
        if (!t.readFile(path))
            return false;
        fillFrom(t, info);
        return true;
    }
    default:
        return false;
    }
}

QList<int> tagReadOrder(int format, const GeneralSettings &settings)
{
    switch (format) {
    case FormatMp3:
        if (settings.mp3PrimaryTag == 0)
            return {TagId3v2, TagApe, TagId3v1};
        return {TagId3v1, TagId3v2, TagApe};
    case FormatOgg:
        // With ID3v2 as its tag an Ogg Vorbis file is read from that tag alone.
        if (settings.oggUseId3)
            return {TagId3v2};
        return {TagOgg};
    case FormatWav:
        return {TagId3v2};
    case FormatMonkey:
        switch (settings.macPrimaryTag) {
        case 0:
            return {TagApe, TagId3v2, TagId3v1};
        case 1:
            return {TagId3v1, TagApe, TagId3v2};
        case 2:
            return {TagId3v2, TagApe, TagId3v1};
        default:
            return {};
        }
    default:
        return {};
    }
}

int readFieldsAsAdded(const QString &path, const GeneralSettings &settings, TagFields &info)
{
    for (const int type : tagReadOrder(formatOfFile(path), settings)) {
        TagFields fields;
        if (readTagFields(path, type, fields)) {
            info = fields;
            return type;
        }
    }
    return TagNone;
}

QString trackLimitError(int tagType, int track)
{
    const int limit = tagType == TagId3v1 || tagType == TagApe ? 255 : 65535;
    if (track >= 0 && track <= limit)
        return QString();
    return QStringLiteral("Track %1 does not fit the %2 tag: it holds track numbers up to %3.")
        .arg(track)
        .arg(tagTypeName(tagType))
        .arg(limit);
}

bool readMp3TagFields(const QString &path, const GeneralSettings &settings, TagFields &info)
{
    FileSource source;
    if (!source.open(path, FileSource::Prefetch::HeadAndTail))
        return false;
    Id3v2Tag v2;
    Id3v1Tag v1;
    ApeTag ape;
    if (!v2.readFrom(source))
        return false;
    v1.readFrom(source);
    ape.readFrom(source);
    fillMp3Fields(v2, ape, v1, settings.mp3PrimaryTag, info);
    return true;
}

bool readMediaFile(const QString &path, int format, const GeneralSettings &settings, TagFields &comment,
                   StreamInfo &encoder, QString *error)
{
    if (!isReadFormat(format))
        return true;
    FileSource source;
    return openForReading(source, path, error) && readOpenFile(source, format, settings, comment, encoder, error);
}

bool buildFileRow(const FoundFile &file, const MediaRowContext &context, ArchiveRow &row, QString *error)
{
    TagFields c;
    StreamInfo e;
    clearCommentInfo(c);
    clearEncoderInfo(e);

    const int format = formatOfFile(file.fileName);
    // The size and date now: the file may have changed since it was found.
    qint64 fileSize = qint64(file.sizeKb) * 1024;
    QDateTime fileDate;
    qint64 fileModified = 0;
    qint64 fileChanged = 0;
    if (isReadFormat(format)) {
        FileSource source;
        if (!openForReading(source, file.fileName, error)
            || !readOpenFile(source, format, context.settings, c, e, error))
            return false;
        fileSize = source.size();
        fileModified = source.modifiedMSecs();
        fileChanged = source.changedMSecs();
        fileDate = localDayOf(fileModified);
    } else {
        const QFileInfo info(file.fileName);
        if (info.exists()) {
            fileSize = info.size();
            fileDate = info.lastModified();
            fileModified = fileDate.toMSecsSinceEpoch();
            fileChanged = info.metadataChangeTime().toMSecsSinceEpoch();
        }
    }

    const QString stored = file.storedPath.isEmpty() ? file.fileName : file.storedPath;
    if (stored.size() > kMaxStoredPathLength) {
        setError(error,
                 QStringLiteral("the path below its volume is longer than %1 characters").arg(kMaxStoredPathLength));
        return false;
    }

    row = ArchiveRow{};
    row.title = cutText(c.title, context.widths.title);
    row.artist = cutText(c.artist, context.widths.artist);
    row.album = cutText(c.album, context.widths.album);
    row.comment = cutText(c.comment, context.widths.comment);
    row.composer = cutText(c.composer, context.widths.composer);
    row.year = yearNumber(c.year);
    row.track = clampInt(c.track, kClampSmall);
    row.genre = cutText(c.genre, 25);
    row.encoder = cutText(c.encoder, 50);
    row.copyright = cutText(c.copyright, 50);
    row.language = cutText(c.language, 25);
    row.link = cutText(c.link, 100);
    row.mpegLayer = clampInt(e.layer, kClampLarge);
    row.mpegVersion = clampInt(e.version, kClampLarge);
    row.mpegBitRate = clampInt(e.bitRate, kClampLarge);
    row.mpegFrequency = clampInt(e.sampleRate, kClampLarge);
    row.groupId = 1;
    row.path = stored;
    row.format = clampInt(format, kClampSmall);
    row.diskId = cutText(file.diskId, 19);
    row.driveLabel = cutText(file.driveLabel, context.widths.driveLabel);
    row.fileSize = clampInt(fileSize / 1024, kClampLarge);
    // Mount points do not fit the one-character column: it stays blank.
    row.driveLetter = QStringLiteral(" ");
    row.driveTypeNo = clampInt(file.driveTypeCode, kClampLarge);
    row.channelMode = clampInt(e.channelMode, kClampLarge);
    row.length = e.duration;
    row.mpegFrames = clampInt(e.frameCount, kClampLarge);
    row.mpegCrc = clampInt(e.crc, kClampSmall) != 0;
    row.mpegCopyright = clampInt(e.copyrightBit, kClampSmall) != 0;
    row.mpegOriginal = clampInt(e.originalBit, kClampSmall) != 0;
    row.mpegEmphasis = clampInt(e.emphasis, kClampSmall);
    row.mpegEncoder = cutText(e.encoderText, 15);
    row.dateAdded = nowToTheSecond();
    row.fileDate = fileDate;
    row.fileModified = fileModified;
    row.fileChanged = fileChanged;
    return true;
}

bool appendFileRow(Connection &connection, const FoundFile &file, const MediaRowContext &context, QString *error)
{
    if (file.diskId.startsWith(QLatin1String("//")) && context.addComputer)
        context.addComputer(file.diskId.mid(2));
    ArchiveRow row;
    if (!buildFileRow(file, context, row, error))
        return false;
    appendRow(connection, row);
    markPickListsStale(connection);
    return true;
}

bool readFileIntoRow(const QString &fullPath, const MediaRowContext &context, ArchiveRow &row, QString *error)
{
    // Files of other extensions are not opened by buildFileRow: a missing one must not blank its row.
    if (!QFileInfo(fullPath).isFile()) {
        setError(error, QStringLiteral("the file does not exist"));
        return false;
    }
    FoundFile file;
    file.fileName = fullPath;
    file.driveTypeCode = row.driveTypeNo;
    file.diskId = row.diskId;
    file.driveLabel = row.driveLabel;
    file.storedPath = row.path;
    ArchiveRow fresh;
    if (!buildFileRow(file, context, fresh, error))
        return false;
    // The row stays where and what it is: its identity, place, volume, group and date added.
    fresh.id = row.id;
    fresh.groupId = row.groupId;
    fresh.path = row.path;
    fresh.diskId = row.diskId;
    fresh.driveLabel = row.driveLabel;
    fresh.driveLetter = row.driveLetter;
    fresh.driveTypeNo = row.driveTypeNo;
    fresh.dateAdded = row.dateAdded;
    row = fresh;
    return true;
}

namespace {

// The fields to write: all that the tag type holds, or the one named.
QStringList fieldsToWrite(int tagType, const QStringList &fieldNames)
{
    static const QStringList all{QStringLiteral("DTITLE"),   QStringLiteral("DARTIST"),    QStringLiteral("DALBUM"),
                                 QStringLiteral("DCOMMENT"), QStringLiteral("DGENRE"),     QStringLiteral("DTRACK"),
                                 QStringLiteral("DYEAR"),    QStringLiteral("DCOPYRIGHT"), QStringLiteral("DCOMPOSER"),
                                 QStringLiteral("DENCODER"), QStringLiteral("DLANGUAGE"),  QStringLiteral("DLINK")};
    if (!fieldNames.isEmpty()) {
        QStringList named;
        for (const QString &name : fieldNames) {
            if (!tagTypeHoldsField(tagType, name))
                return {};
            named.append(name.toUpper());
        }
        return named;
    }
    QStringList fields;
    for (const QString &f : all) {
        if (tagTypeHoldsField(tagType, f))
            fields.append(f);
    }
    return fields;
}

// Sets title, artist, album or comment; false for any other field.
template <typename Tag>
bool setCommonText(Tag &t, const QString &field, const TagFields &info)
{
    if (field == QLatin1String("DTITLE"))
        t.setTitle(info.title);
    else if (field == QLatin1String("DARTIST"))
        t.setArtist(info.artist);
    else if (field == QLatin1String("DALBUM"))
        t.setAlbum(info.album);
    else if (field == QLatin1String("DCOMMENT"))
        t.setComment(info.comment);
    else
        return false;
    return true;
}

void setFields(Id3v2Tag &t, const Id3v2Fields &f)
{
    t.setTitle(f.title);
    t.setArtist(f.artist);
    t.setAlbum(f.album);
    t.setComment(f.comment);
    t.setTrack(f.track);
    t.setYear(f.year);
    t.setGenre(f.genre);
    t.setComposer(f.composer);
    t.setEncoder(f.encoder);
    t.setCopyright(f.copyright);
    t.setLanguage(f.language);
    t.setLink(f.link);
}

// Reads back exactly one tag kind (a WAV file: its ID3v2 chunk alone, without the INFO list).
bool readBackTag(const QString &path, int tagType, TagFields &info)
{
    if (tagType == TagId3v2 && formatOfFile(path) == FormatWav) {
        WavFile wav;
        if (!wav.readFile(path) || !wav.id3v2().present())
            return false;
        fillFrom(wav.id3v2(), info);
        return true;
    }
    return readTagFields(path, tagType, info);
}

// Whether a text read back is the text written: the same apart from white space at either end
// (readers trim it), or its beginning where a reader reads long values only in part.
bool sameText(const QString &written, const QString &readBack)
{
    const QString a = written.trimmed();
    const QString b = readBack.trimmed();
    if (a == b)
        return true;
    constexpr int kPartialReadBytes = 200;
    return !b.isEmpty() && a.startsWith(b) && b.toUtf8().size() >= kPartialReadBytes;
}

// After a write: reads the tag back and compares each written field with what was meant. A
// difference fails the write, naming the field.
bool verifyWrittenFields(const QString &path, int tagType, const QStringList &fields, const TagFields &expected,
                         QString *error)
{
    TagFields actual;
    if (!readBackTag(path, tagType, actual)) {
        setError(error, QStringLiteral("the %1 tag cannot be read back after writing").arg(tagTypeName(tagType)));
        return false;
    }
    for (const QString &f : fields) {
        bool same = true;
        if (f == QLatin1String("DTRACK")) {
            same = actual.track == expected.track;
        } else if (f == QLatin1String("DGENRE")) {
            // An ID3v2 genre such as "(17)" reads back as the genre table's name.
            same = sameText(expected.genre, actual.genre)
                   || (tagType == TagId3v2 && actual.genre == resolveGenre(expected.genre));
        } else {
            const auto text = [&](const TagFields &t) -> const QString & {
                if (f == QLatin1String("DTITLE"))
                    return t.title;
                if (f == QLatin1String("DARTIST"))
                    return t.artist;
                if (f == QLatin1String("DALBUM"))
                    return t.album;
                if (f == QLatin1String("DCOMMENT"))
                    return t.comment;
                if (f == QLatin1String("DYEAR"))
                    return t.year;
                if (f == QLatin1String("DCOPYRIGHT"))
                    return t.copyright;
                if (f == QLatin1String("DCOMPOSER"))
                    return t.composer;
                if (f == QLatin1String("DENCODER"))
                    return t.encoder;
                if (f == QLatin1String("DLANGUAGE"))
                    return t.language;
                return t.link;
            };
            same = sameText(text(expected), text(actual));
        }
        if (!same) {
            setError(error, QStringLiteral("the %1 tag read back after writing does not hold the new %2")
                                .arg(tagTypeName(tagType), f.mid(1).toLower()));
            return false;
        }
    }
    return true;
}

// Sets the fields into an APE tag and writes it into the file; `expected` receives the tag's
// fields as written.
bool writeApeFields(ApeTag &t, const QString &path, const QStringList &fields, const TagFields &info,
                    TagFields &expected, QString *error)
{
    for (const QString &f : fields) {
        if (setCommonText(t, f, info))
            continue;
        if (f == QLatin1String("DYEAR"))
            t.setYear(info.year);
        else if (f == QLatin1String("DTRACK"))
            t.setTrack(quint8(info.track & 0xff));
        else if (f == QLatin1String("DGENRE"))
            t.setGenre(info.genre);
        else if (f == QLatin1String("DCOPYRIGHT"))
            t.setCopyright(info.copyright);
    }
    fillFrom(t, expected);
    if (!t.writeFile(path)) {
        setError(error, t.errorString());
        return false;
    }
    return true;
}

// An MP3 file may carry an APE tag that other players read (and that Kolvane reads when the file
// has no ID3v2 tag): the fields written into its ID3 tag go into that APE tag as well, the
// tag's other items unchanged. True when the file has no APE tag.
bool writeFieldsIntoMp3ApeTag(const QString &path, const QStringList &written, const TagFields &info, QString *error)
{
    ApeTag t;
    if (!t.readFile(path)) {
        setError(error, QStringLiteral("cannot read the file's APE tag"));
        return false;
    }
    if (!t.present())
        return true;
    QStringList fields;
    for (const QString &f : written) {
        // A track number its one byte cannot hold is left as the APE tag has it.
        if (f == QLatin1String("DTRACK") && !trackLimitError(TagApe, info.track).isEmpty())
            continue;
        if (tagTypeHoldsField(TagApe, f))
            fields.append(f);
    }
    if (fields.isEmpty())
        return true;
    QString why;
    TagFields expected;
    if (!writeApeFields(t, path, fields, info, expected, &why)
        || !verifyWrittenFields(path, TagApe, fields, expected, &why)) {
        setError(error, QStringLiteral("the file's APE tag could not be written: ") + why);
        return false;
    }
    return true;
}

// Writes all fields, or the named one, into one tag kind of the file; `written` receives the
// fields that were set.
bool writeOneTag(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                 ReadFirst readFirst, QStringList &written, TagFields &expected, QString *error)
{
    if (tagType < TagId3v2 || tagType > TagApe) {
        setError(error, QStringLiteral("unknown tag type"));
        return false;
    }
    const QStringList fields = fieldsToWrite(tagType, fieldNames);
    if (fields.isEmpty()) {
        setError(error, QStringLiteral("the %1 tag does not hold the field %2")
                            .arg(tagTypeName(tagType), fieldNames.join(QStringLiteral(", "))));
        return false;
    }
    // Fields named by the caller must be written; with all fields, one the tag cannot take is kept.
    const bool single = !fieldNames.isEmpty();
    written = fields;
    const auto readFailed = [&] {
        setError(error, QStringLiteral("cannot read the file's tag"));
        return false;
    };

    switch (tagType) {
    case TagId3v1: {
        Id3v1Tag t;
        if (readFirst == ReadFirst::Yes && !t.readFile(path))
            return readFailed();
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DYEAR"))
                t.setYear(info.year);
            else if (f == QLatin1String("DTRACK"))
                t.setTrack(quint8(info.track & 0xff));
            else if (f == QLatin1String("DGENRE")) {
                const int index = genreIndexOf(info.genre);
                if (index >= 0) {
                    t.setGenreIndex(quint8(index));
                } else if (single) {
                    setError(error, QStringLiteral("\"%1\" is not in the ID3v1 genre list").arg(info.genre));
                    return false;
                } else {
                    written.removeAll(f); // the tag keeps its genre
                }
            }
        }
        // What a reader will find: the record as it is stored.
        Id3v1Tag stored;
        stored.parse(t.render());
        fillFrom(stored, expected);
        return t.writeFile(path, error);
    }
    case TagId3v2: {
        Id3v2Tag t;
        const bool wav = formatOfFile(path) == FormatWav;
        if (wav && readFirst == ReadFirst::Yes) {
            WavFile w;
            if (!w.readFile(path))
                return readFailed();
            setFields(t, w.tagFields());
        } else if (readFirst == ReadFirst::Yes && !t.readFile(path)) {
            return readFailed();
        }
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DYEAR"))
                t.setYear(info.year);
            else if (f == QLatin1String("DTRACK"))
                t.setTrack(quint16(info.track & 0xffff));
            else if (f == QLatin1String("DGENRE"))
                t.setGenre(info.genre);
            else if (f == QLatin1String("DCOPYRIGHT"))
                t.setCopyright(info.copyright);
            else if (f == QLatin1String("DCOMPOSER"))
                t.setComposer(info.composer);
            else if (f == QLatin1String("DENCODER"))
                t.setEncoder(info.encoder);
            else if (f == QLatin1String("DLANGUAGE"))
                t.setLanguage(info.language);
            else if (f == QLatin1String("DLINK"))
                t.setLink(info.link);
        }
        fillFrom(t, expected);
        // A WAV file keeps its tag in a chunk of its own: a tag in front would hide the RIFF header.
        return wav ? WavFile::writeTag(path, t, error) : t.writeFile(path, error);
    }
    case TagApe: {
        ApeTag t;
        if (readFirst == ReadFirst::Yes && !t.readFile(path))
            return readFailed();
        return writeApeFields(t, path, fields, info, expected, error);
    }
    default: {
        OggVorbisFile t;
        // The comments live inside the stream: the file is always read first.
        if (!t.readFile(path))
            return readFailed();
        if (readFirst == ReadFirst::No) {
            // Without reading first, the comments not written end up empty.
            t.setTitle(QString());
            t.setArtist(QString());
            t.setAlbum(QString());
            t.setComment(QString());
            t.setGenre(QString());
            t.setTrack(0);
        }
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DTRACK"))
                t.setTrack(quint16(info.track & 0xffff));
            else if (f == QLatin1String("DGENRE"))
                t.setGenre(info.genre);
        }
        fillFrom(t, expected);
        if (!t.writeFile(path)) {
            setError(error, t.errorString());
            return false;
        }
        return true;
    }
    }
}

} // namespace

bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QString &fieldName,
                    ReadFirst readFirst, QString *error)
{
    return writeTagFields(path, tagType, info, fieldName.isEmpty() ? QStringList() : QStringList{fieldName}, readFirst,
                          error);
}

namespace {

// writeTagFields; `mirrorFields`, when given, limits the fields an MP3 file's APE tag takes.
bool writeTagFieldsMirroring(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                             ReadFirst readFirst, const QStringList *mirrorFields, QString *error)
{
    // A number the tag cannot hold is refused, not wrapped into what it can.
    if (fieldsToWrite(tagType, fieldNames).contains(QLatin1String("DTRACK"))) {
        const QString limit = trackLimitError(tagType, info.track);
        if (!limit.isEmpty()) {
            setError(error, limit);
            return false;
        }
    }
    const bool mp3 = formatOfFile(path) == FormatMp3;
    if (mp3 && (tagType == TagId3v2 || tagType == TagId3v1)) {
        // Both tags change as one: a write cut short is undone as a whole, and a failed ID3 write
        // takes the APE tag's change back. The APE tag, changed in place at the end of the file,
        // goes first, so that a rebuild of the file for the ID3v2 tag is the last step.
        WriteGroup group;
        QStringList planned = fieldsToWrite(tagType, fieldNames);
        if (tagType == TagId3v1 && fieldNames.isEmpty() && genreIndexOf(info.genre) < 0)
            planned.removeAll(QStringLiteral("DGENRE")); // the ID3v1 tag keeps its genre
        if (mirrorFields) {
            planned.removeIf([&](const QString &f) { return !mirrorFields->contains(f, Qt::CaseInsensitive); });
        }
        if (!planned.isEmpty() && !writeFieldsIntoMp3ApeTag(path, planned, info, error))
            return false;
        QStringList written;
        TagFields expected;
        if (!writeOneTag(path, tagType, info, fieldNames, readFirst, written, expected, error)
            || !verifyWrittenFields(path, tagType, written, expected, error))
            return false;
        group.commit();
        return true;
    }
    QStringList written;
    TagFields expected;
    return writeOneTag(path, tagType, info, fieldNames, readFirst, written, expected, error)
           && verifyWrittenFields(path, tagType, written, expected, error);
}

// Sets one named field of `to` from `from`.
void copyField(const QString &field, const TagFields &from, TagFields &to)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("DTRACK")) {
        to.track = from.track;
        return;
    }
    const std::pair<const char *, QString TagFields::*> texts[] = {{"DALBUM", &TagFields::album},
                                                                   {"DARTIST", &TagFields::artist},
                                                                   {"DCOMMENT", &TagFields::comment},
                                                                   {"DCOMPOSER", &TagFields::composer},
                                                                   {"DCOPYRIGHT", &TagFields::copyright},
                                                                   {"DENCODER", &TagFields::encoder},
                                                                   {"DGENRE", &TagFields::genre},
                                                                   {"DLANGUAGE", &TagFields::language},
                                                                   {"DLINK", &TagFields::link},
                                                                   {"DTITLE", &TagFields::title},
                                                                   {"DYEAR", &TagFields::year}};
    for (const auto &[name, member] : texts) {
        if (f == QLatin1String(name))
            to.*member = from.*member;
    }
}

} // namespace

bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                    ReadFirst readFirst, QString *error)
{
    return writeTagFieldsMirroring(path, tagType, info, fieldNames, readFirst, nullptr, error);
}

bool writeFieldsCompletingTag(const QString &path, int tagType, const GeneralSettings &settings, const TagFields &info,
                              const QStringList &fieldNames, int *filledFrom, QString *error)
{
    if (filledFrom)
        *filledFrom = TagNone;
    TagFields present;
    if (fieldNames.isEmpty() || readTagFields(path, tagType, present))
        return writeTagFields(path, tagType, info, fieldNames, ReadFirst::Yes, error);
    // The tag is new: it takes every field, the named ones from `info`, the others as the file is
    // read now.
    TagFields whole;
    const int source = readFieldsAsAdded(path, settings, whole);
    if (filledFrom)
        *filledFrom = source;
    for (const QString &f : fieldNames) {
        if (!tagTypeHoldsField(tagType, f)) {
            setError(error, QStringLiteral("the %1 tag does not hold the field %2").arg(tagTypeName(tagType), f));
            return false;
        }
        // A genre named for an ID3v1 tag must be one of the table's, as when the tag is there.
        if (tagType == TagId3v1 && f.compare(QLatin1String("DGENRE"), Qt::CaseInsensitive) == 0
            && genreIndexOf(info.genre) < 0) {
            setError(error, QStringLiteral("\"%1\" is not in the ID3v1 genre list").arg(info.genre));
            return false;
        }
        copyField(f, info, whole);
    }
    return writeTagFieldsMirroring(path, tagType, whole, QStringList{}, ReadFirst::Yes, &fieldNames, error);
}

} // namespace kolvane
