#include "filerowreader.h"

#include "media/rowfields.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/monkeysaudiofile.h"
#include "tags/mpegaudiofile.h"
#include "tags/oggvorbisfile.h"
#include "tags/tagtext.h"
#include "tags/wavfile.h"

#include <QDateTime>
#include <QFileInfo>

#include <ctime>

namespace kolvane {

using namespace kolvane::tags;

namespace {

constexpr int kClampSmall = 32000;
constexpr int kClampLarge = 2000000000;

// Takes the fields tag kind `tagType` holds from `from`; the others keep their values.
void takeFields(const TagFields &from, int tagType, TagFields &info)
{
    for (const tags::FieldInfo &f : tags::fieldTable()) {
        if (f.heldBy(tagType))
            info.copyValue(f.field, from);
    }
}

// Takes the first present tag of the order; the fallback takes a whole tag or nothing.
bool fillFromFirstPresent(const MonkeysAudioFile &m, std::initializer_list<int> order, TagFields &info)
{
    for (const int type : order) {
        if (type == TagApe && m.apeTag().present()) {
            takeFields(m.apeTag().fields(), TagApe, info);
            return true;
        }
        if (type == TagId3v2 && m.id3v2().present()) {
            takeFields(m.id3v2().fields(), TagId3v2, info);
            return true;
        }
        if (type == TagId3v1 && m.id3v1().present()) {
            takeFields(m.id3v1().fields(), TagId3v1, info);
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
            takeFields(v2.fields(), TagId3v2, info);
        else if (ape.present())
            takeFields(ape.fields(), TagApe, info);
        else if (v1.present())
            takeFields(v1.fields(), TagId3v1, info);
        return;
    }
    if (!v1.present()) {
        if (v2.present())
            takeFields(v2.fields(), TagId3v2, info);
        else if (ape.present())
            takeFields(ape.fields(), TagApe, info);
        return;
    }
    takeFields(v1.fields(), TagId3v1, info);
    // A comment is cut to 28 characters by writers that always leave room for a track number.
    const auto copyOf = [](const QString &id3v1Text, const QString &original, bool comment) {
        return isId3v1CopyOf(id3v1Text, original, 30) || (comment && isId3v1CopyOf(id3v1Text, original, 28));
    };
    const TagFields v2Fields = v2.fields();
    const TagFields apeFields = ape.fields();
    for (const Field field : {Field::Title, Field::Artist, Field::Album, Field::Comment}) {
        QString TagFields::*text = tags::fieldInfo(field).text;
        const bool comment = field == Field::Comment;
        if (v2.present() && copyOf(info.*text, v2Fields.*text, comment))
            info.*text = v2Fields.*text;
        else if (ape.present() && copyOf(info.*text, apeFields.*text, comment))
            info.*text = apeFields.*text;
    }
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
        takeFields(wav.fields(), TagId3v2, comment);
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
            takeFields(v2.fields(), TagId3v2, comment);
    } else {
        takeFields(ogg.fields(), TagOgg, comment);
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
        takeFields(t.fields(), tagType, info);
        return true;
    }
    case TagId3v2: {
        if (formatOfFile(path) == FormatWav) {
            // A WAV file's tag is its ID3v2 chunk, with its INFO list filling the fields it leaves empty.
            WavFile wav;
            if (!wav.readFile(path) || !wav.hasTag())
                return false;
            takeFields(wav.fields(), tagType, info);
            return true;
        }
        Id3v2Tag t;
        if (!t.readFile(path) || !t.present())
            return false;
        takeFields(t.fields(), tagType, info);
        return true;
    }
    case TagApe: {
        ApeTag t;
        if (!t.readFile(path) || !t.present())
            return false;
        takeFields(t.fields(), tagType, info);
        return true;
    }
    case TagOgg: {
        OggVorbisFile t;
        if (!t.readFile(path))
            return false;
        takeFields(t.fields(), tagType, info);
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
    setRowFields(row, c, context.widths);
    row.formatDetail = clampInt(e.layer, kClampLarge);
    row.formatVersion = clampInt(e.version, kClampLarge);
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
    row.formatFlags = clampInt(e.emphasis, kClampSmall);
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

} // namespace kolvane
