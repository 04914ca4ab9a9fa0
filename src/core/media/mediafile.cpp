#include "mediafile.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "tags/apetag.h"
#include "tags/filesource.h"
#include "tags/genres.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/monkey.h"
#include "tags/mpegaudio.h"
#include "tags/oggvorbis.h"
#include "tags/wavfile.h"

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
void fillCommon(const Tag &t, TCommentInfoType &info)
{
    info.Title = t.Title();
    info.Artist = t.Artist();
    info.Album = t.Album();
    info.Comment = t.Comment();
    info.Track = t.Track();
}

void fillFrom(const TID3v1 &t, TCommentInfoType &info)
{
    fillCommon(t, info);
    info.Year = t.Year();
    info.Genre = t.GenreName();
}

void fillFrom(const TID3v2 &t, TCommentInfoType &info)
{
    fillCommon(t, info);
    info.Year = t.Year();
    info.Genre = t.Genre();
    info.Composer = t.Composer();
    info.Encoder = t.Encoder();
    info.Copyright = t.Copyright();
    info.Language = t.Language();
    info.Link = t.Link();
}

void fillFrom(const TAPEtag &t, TCommentInfoType &info)
{
    fillCommon(t, info);
    info.Year = t.Year();
    info.Genre = t.Genre();
    info.Copyright = t.Copyright();
}

void fillFrom(const TOggVorbis &t, TCommentInfoType &info)
{
    fillCommon(t, info);
    info.Genre = t.Genre();
}

// Takes the first present tag of the order; the fallback takes a whole tag or nothing.
bool fillFromFirstPresent(const TMonkey &m, std::initializer_list<int> order, TCommentInfoType &info)
{
    for (const int type : order) {
        if (type == TagApe && m.ApeTag().Present()) {
            fillFrom(m.ApeTag(), info);
            return true;
        }
        if (type == TagId3v2 && m.Id3v2().Present()) {
            fillFrom(m.Id3v2(), info);
            return true;
        }
        if (type == TagId3v1 && m.Id3v1().Present()) {
            fillFrom(m.Id3v1(), info);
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

int yearNumber(const QString &text)
{
    bool ok = false;
    const long long year = text.toLongLong(&ok);
    return ok ? ClampInt(year, kClampSmall) : 0;
}

bool readMp3(FileSource &source, const GeneralSettings &settings, TCommentInfoType &comment, TEncoderInfoType &e,
             QString *error)
{
    TMPEGaudio mpeg;
    if (!mpeg.ReadFrom(source) || !mpeg.IsValid()) {
        setError(error, QStringLiteral("no valid MPEG audio stream"));
        return false;
    }
    e.Layer = mpeg.Layer();
    e.Version = mpeg.Version();
    e.BitRate = mpeg.BitRate();
    e.SampleRate = mpeg.SampleRate();
    e.ChannelMode = mpeg.ChannelMode();
    e.EncoderText = mpeg.EncoderText();
    e.Duration = mpeg.Duration();
    e.FrameCount = mpeg.FrameCount();
    e.Crc = mpeg.CrcProtected() ? 1 : 0;
    e.CopyrightBit = mpeg.Copyrighted() ? 1 : 0;
    e.OriginalBit = mpeg.Original() ? 1 : 0;
    e.Emphasis = mpeg.Emphasis();
    const TID3v1 &v1 = mpeg.Id3v1();
    const TID3v2 &v2 = mpeg.Id3v2();
    if (settings.mp3PrimaryTag == 0) {
        if (v2.Present())
            fillFrom(v2, comment);
        else if (v1.Present())
            fillFrom(v1, comment);
    } else {
        if (v1.Present())
            fillFrom(v1, comment);
        else if (v2.Present())
            fillFrom(v2, comment);
    }
    return true;
}

bool readWav(FileSource &source, TEncoderInfoType &e, QString *error)
{
    TWAVfile wav;
    if (!wav.ReadFrom(source) || !wav.Valid()) {
        setError(error, QStringLiteral("no valid RIFF/WAVE header"));
        return false;
    }
    e.Layer = wav.BlockAlign();
    e.Version = wav.FormatTag();
    e.BitRate = wav.BitsPerSample();
    e.SampleRate = ClampInt(wav.SampleRate(), kClampLarge);
    e.ChannelMode = wav.Channels();
    e.Duration = wav.Duration();
    e.FrameCount = ClampInt(wav.BytesPerSecond(), kClampLarge);
    return true;
}

bool readOgg(FileSource &source, const GeneralSettings &settings, TCommentInfoType &comment, TEncoderInfoType &e,
             QString *error)
{
    TOggVorbis ogg;
    if (!ogg.ReadFrom(source) || !ogg.IsValid()) {
        setError(error, QStringLiteral("no valid Ogg Vorbis stream"));
        return false;
    }
    e.BitRate = ogg.BitRate();
    e.SampleRate = ClampInt(ogg.SampleRate(), kClampLarge);
    e.ChannelMode = ogg.Channels();
    e.Duration = ogg.Duration();
    if (settings.oggUseId3) {
        TID3v2 v2;
        if (v2.ReadFrom(source) && v2.Present())
            fillFrom(v2, comment);
    } else {
        fillFrom(ogg, comment);
    }
    return true;
}

bool readMonkey(FileSource &source, const GeneralSettings &settings, TCommentInfoType &comment, TEncoderInfoType &e,
                QString *error)
{
    TMonkey mac;
    if (!mac.ReadFrom(source) || !mac.IsValid()) {
        setError(error, QStringLiteral("no valid Monkey's Audio header"));
        return false;
    }
    const MonkeyHeader &h = mac.Header();
    e.Layer = ClampInt(h.peakLevel, kClampLarge);
    e.Version = h.versionNumber;
    e.BitRate = mac.BitsPerSample();
    e.SampleRate = ClampInt(h.sampleRate, kClampLarge);
    e.ChannelMode = h.channels;
    e.EncoderText = QString::number(h.finalFrameBlocks);
    e.Duration = mac.Duration();
    e.FrameCount = ClampInt(h.totalFrames, kClampLarge);
    e.Emphasis = h.formatFlags;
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
    struct tm parts {};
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

bool readOpenFile(FileSource &source, int format, const GeneralSettings &settings, TCommentInfoType &comment,
                  TEncoderInfoType &encoder, QString *error)
{
    switch (format) {
    case FormatMp3:
        return readMp3(source, settings, comment, encoder, error);
    case FormatWav:
        return readWav(source, encoder, error);
    case FormatOgg:
        return readOgg(source, settings, comment, encoder, error);
    default:
        return readMonkey(source, settings, comment, encoder, error);
    }
}

} // namespace

bool ReadTagFields(const QString &path, int tagType, TCommentInfoType &info)
{
    switch (tagType) {
    case TagId3v1: {
        TID3v1 t;
        if (!t.ReadFile(path) || !t.Present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagId3v2: {
        TID3v2 t;
        if (!t.ReadFile(path) || !t.Present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagApe: {
        TAPEtag t;
        if (!t.ReadFile(path) || !t.Present())
            return false;
        fillFrom(t, info);
        return true;
    }
    case TagOgg: {
        TOggVorbis t;
        if (!t.ReadFile(path))
            return false;
        fillFrom(t, info);
        return true;
    }
    default:
        return false;
    }
}

bool ReadMediaFile(const QString &path, int format, const GeneralSettings &settings, TCommentInfoType &comment,
                   TEncoderInfoType &encoder, QString *error)
{
    if (!isReadFormat(format))
        return true;
    FileSource source;
    return openForReading(source, path, error) && readOpenFile(source, format, settings, comment, encoder, error);
}

bool BuildFileRow(const TMediaFileRec &file, const MediaRowContext &context, TMainDataRecComplete &row,
                  QString *error)
{
    TCommentInfoType c;
    TEncoderInfoType e;
    ClearCommentInfo(c);
    ClearEncoderInfo(e);

    const int format = FormatOfFile(file.FileName);
    // The size and date now: the file may have changed since it was found.
    qint64 fileSize = qint64(file.SizeKb) * 1024;
    QDateTime fileDate;
    if (isReadFormat(format)) {
        FileSource source;
        if (!openForReading(source, file.FileName, error)
            || !readOpenFile(source, format, context.settings, c, e, error))
            return false;
        fileSize = source.size();
        fileDate = localDayOf(source.modifiedMSecs());
    } else {
        const QFileInfo info(file.FileName);
        if (info.exists()) {
            fileSize = info.size();
            fileDate = info.lastModified();
        }
    }

    const QString stored = file.StoredPath.isEmpty() ? file.FileName : file.StoredPath;
    if (stored.size() > kMaxStoredPathLength) {
        setError(error, QStringLiteral("the path below its volume is longer than %1 characters").arg(kMaxStoredPathLength));
        return false;
    }

    row = TMainDataRecComplete{};
    row.Title = CutText(c.Title, context.widths.title);
    row.Artist = CutText(c.Artist, context.widths.artist);
    row.Album = CutText(c.Album, context.widths.album);
    row.Comment = CutText(c.Comment, context.widths.comment);
    row.Composer = CutText(c.Composer, context.widths.composer);
    row.Year = yearNumber(c.Year);
    row.Track = ClampInt(c.Track, kClampSmall);
    row.Genre = CutText(c.Genre, 25);
    row.Encoder = CutText(c.Encoder, 50);
    row.Copyright = CutText(c.Copyright, 50);
    row.Language = CutText(c.Language, 25);
    row.Link = CutText(c.Link, 100);
    row.MpegLayer = ClampInt(e.Layer, kClampLarge);
    row.MpegVersion = ClampInt(e.Version, kClampLarge);
    row.MpegBitRate = ClampInt(e.BitRate, kClampLarge);
    row.MpegFrequency = ClampInt(e.SampleRate, kClampLarge);
    row.GroupId = 1;
    row.Path = stored;
    row.Format = ClampInt(format, kClampSmall);
    row.DiskId = CutText(file.DiskId, 19);
    row.DriveLabel = CutText(file.DriveLabel, context.widths.driveLabel);
    row.FileSize = ClampInt(fileSize / 1024, kClampLarge);
    // Mount points do not fit the one-character column: it stays blank.
    row.DriveLetter = QStringLiteral(" ");
    row.DriveTypeNo = ClampInt(file.DriveTypeCode, kClampLarge);
    row.ChannelMode = ClampInt(e.ChannelMode, kClampLarge);
    row.Length = e.Duration;
    row.MpegFrames = ClampInt(e.FrameCount, kClampLarge);
    row.MpegCrc = ClampInt(e.Crc, kClampSmall) != 0;
    row.MpegCopyright = ClampInt(e.CopyrightBit, kClampSmall) != 0;
    row.MpegOriginal = ClampInt(e.OriginalBit, kClampSmall) != 0;
    row.MpegEmphasis = ClampInt(e.Emphasis, kClampSmall);
    row.MpegEncoder = CutText(e.EncoderText, 15);
    row.DateAdded = nowToTheSecond();
    row.FileDate = fileDate;
    return true;
}

bool AppendFileRow(Connection &connection, const TMediaFileRec &file, const MediaRowContext &context, QString *error)
{
    if (file.DiskId.startsWith(QLatin1String("//")) && context.addComputer)
        context.addComputer(file.DiskId.mid(2));
    TMainDataRecComplete row;
    if (!BuildFileRow(file, context, row, error))
        return false;
    AppendRow(connection, row);
    MarkPickListsStale(connection);
    return true;
}

bool ReadFileIntoRow(const QString &path, TMainDataRecComplete &row, const GeneralSettings &settings)
{
    // Keep identity, path, disk and dates; clear the tag and stream values.
    row.Title.clear();
    row.Artist.clear();
    row.Album.clear();
    row.Comment.clear();
    row.Genre.clear();
    row.Encoder.clear();
    row.Composer.clear();
    row.Copyright.clear();
    row.Language.clear();
    row.Link.clear();
    row.Year = 0;
    row.Track = 0;
    row.MpegVersion = row.MpegLayer = row.MpegBitRate = row.ChannelMode = row.MpegFrequency = 0;
    row.MpegFrames = row.MpegEmphasis = 0;
    row.MpegCrc = row.MpegCopyright = row.MpegOriginal = false;
    row.Length = 0;
    row.MpegEncoder.clear();

    const int format = FormatOfFile(path);
    TCommentInfoType c;
    if (format == FormatMp3) {
        TMPEGaudio mpeg;
        if (!mpeg.ReadFile(path) || !mpeg.IsValid())
            return false;
        row.MpegVersion = mpeg.Version();
        row.MpegLayer = mpeg.Layer();
        row.MpegBitRate = mpeg.BitRate();
        row.MpegFrequency = mpeg.SampleRate();
        row.ChannelMode = mpeg.ChannelMode();
        row.MpegFrames = ClampInt(mpeg.FrameCount(), kClampLarge);
        row.MpegEmphasis = mpeg.Emphasis();
        row.MpegCrc = mpeg.CrcProtected();
        row.MpegCopyright = mpeg.Copyrighted();
        row.MpegOriginal = mpeg.Original();
        row.Length = mpeg.Duration();
        row.MpegEncoder = CutText(mpeg.EncoderText(), 15);
    } else if (format == FormatOgg) {
        TOggVorbis ogg;
        if (!ogg.ReadFile(path) || !ogg.IsValid())
            return false;
        row.MpegBitRate = ogg.BitRate();
        row.MpegFrequency = ClampInt(ogg.SampleRate(), kClampLarge);
        row.ChannelMode = ogg.Channels();
        row.Length = ogg.Duration();
        row.MpegEncoder = QStringLiteral("N/A");
        if (!settings.oggUseId3)
            fillFrom(ogg, c);
    }
    if (format != FormatOgg || settings.oggUseId3) {
        TID3v2 v2;
        TID3v1 v1;
        if (v2.ReadFile(path) && v2.Present())
            fillFrom(v2, c);
        else if (v1.ReadFile(path) && v1.Present())
            fillFrom(v1, c);
    }
    row.Title = c.Title;
    row.Artist = c.Artist;
    row.Album = c.Album;
    row.Comment = c.Comment;
    row.Genre = c.Genre;
    row.Encoder = c.Encoder;
    row.Composer = c.Composer;
    row.Copyright = c.Copyright;
    row.Language = c.Language;
    row.Link = c.Link;
    row.Track = ClampInt(c.Track, kClampSmall);
    row.Year = yearNumber(c.Year);
    return true;
}

namespace {

// The fields to write: all that the tag type holds, or the one named.
QStringList fieldsToWrite(int tagType, const QString &fieldName)
{
    static const QStringList all{QStringLiteral("DTITLE"),    QStringLiteral("DARTIST"),   QStringLiteral("DALBUM"),
                                 QStringLiteral("DCOMMENT"),  QStringLiteral("DGENRE"),    QStringLiteral("DTRACK"),
                                 QStringLiteral("DYEAR"),     QStringLiteral("DCOPYRIGHT"), QStringLiteral("DCOMPOSER"),
                                 QStringLiteral("DENCODER"),  QStringLiteral("DLANGUAGE"), QStringLiteral("DLINK")};
    if (!fieldName.isEmpty()) {
        if (!TagTypeHoldsField(tagType, fieldName))
            return {};
        return {fieldName.toUpper()};
    }
    QStringList fields;
    for (const QString &f : all) {
        if (TagTypeHoldsField(tagType, f))
            fields.append(f);
    }
    return fields;
}

// Sets title, artist, album or comment; false for any other field.
template <typename Tag>
bool setCommonText(Tag &t, const QString &field, const TCommentInfoType &info)
{
    if (field == QLatin1String("DTITLE"))
        t.SetTitle(info.Title);
    else if (field == QLatin1String("DARTIST"))
        t.SetArtist(info.Artist);
    else if (field == QLatin1String("DALBUM"))
        t.SetAlbum(info.Album);
    else if (field == QLatin1String("DCOMMENT"))
        t.SetComment(info.Comment);
    else
        return false;
    return true;
}

} // namespace

bool WriteTagFields(const QString &path, int tagType, const TCommentInfoType &info, const QString &fieldName,
                    ReadFirst readFirst, QString *error)
{
    if (tagType < TagId3v2 || tagType > TagApe) {
        setError(error, QStringLiteral("unknown tag type"));
        return false;
    }
    const QStringList fields = fieldsToWrite(tagType, fieldName);
    if (fields.isEmpty()) {
        setError(error, QStringLiteral("the %1 tag holds no field %2").arg(TagTypeName(tagType), fieldName));
        return false;
    }
    const bool single = !fieldName.isEmpty();
    const auto readFailed = [&] {
        setError(error, QStringLiteral("cannot read the file's tag"));
        return false;
    };

    switch (tagType) {
    case TagId3v1: {
        TID3v1 t;
        if (readFirst == ReadFirst::Yes && !t.ReadFile(path))
            return readFailed();
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DYEAR"))
                t.SetYear(info.Year);
            else if (f == QLatin1String("DTRACK"))
                t.SetTrack(quint8(info.Track & 0xff));
            else if (f == QLatin1String("DGENRE")) {
                const int index = GenreIndexOf(info.Genre);
                if (index >= 0) {
                    t.SetGenreIndex(quint8(index));
                } else if (single) {
                    setError(error, QStringLiteral("\"%1\" is not in the ID3v1 genre list").arg(info.Genre));
                    return false;
                }
            }
        }
        return t.WriteFile(path, error);
    }
    case TagId3v2: {
        TID3v2 t;
        if (readFirst == ReadFirst::Yes && !t.ReadFile(path))
            return readFailed();
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DYEAR"))
                t.SetYear(info.Year);
            else if (f == QLatin1String("DTRACK"))
                t.SetTrack(quint16(info.Track & 0xffff));
            else if (f == QLatin1String("DGENRE"))
                t.SetGenre(info.Genre);
            else if (f == QLatin1String("DCOPYRIGHT"))
                t.SetCopyright(info.Copyright);
            else if (f == QLatin1String("DCOMPOSER"))
                t.SetComposer(info.Composer);
            else if (f == QLatin1String("DENCODER"))
                t.SetEncoder(info.Encoder);
            else if (f == QLatin1String("DLANGUAGE"))
                t.SetLanguage(info.Language);
            else if (f == QLatin1String("DLINK"))
                t.SetLink(info.Link);
        }
        return t.WriteFile(path, error);
    }
    case TagApe: {
        TAPEtag t;
        if (readFirst == ReadFirst::Yes && !t.ReadFile(path))
            return readFailed();
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DYEAR"))
                t.SetYear(info.Year);
            else if (f == QLatin1String("DTRACK"))
                t.SetTrack(quint8(info.Track & 0xff));
            else if (f == QLatin1String("DGENRE"))
                t.SetGenre(info.Genre);
            else if (f == QLatin1String("DCOPYRIGHT"))
                t.SetCopyright(info.Copyright);
        }
        if (!t.WriteFile(path)) {
            setError(error, t.errorString());
            return false;
        }
        return true;
    }
    default: {
        TOggVorbis t;
        // The comments live inside the stream: the file is always read first.
        if (!t.ReadFile(path))
            return readFailed();
        if (readFirst == ReadFirst::No) {
            // Without reading first, the comments not written end up empty.
            t.SetTitle(QString());
            t.SetArtist(QString());
            t.SetAlbum(QString());
            t.SetComment(QString());
            t.SetGenre(QString());
            t.SetTrack(0);
        }
        for (const QString &f : fields) {
            if (setCommonText(t, f, info))
                continue;
            if (f == QLatin1String("DTRACK"))
                t.SetTrack(quint16(info.Track & 0xffff));
            else if (f == QLatin1String("DGENRE"))
                t.SetGenre(info.Genre);
        }
        if (!t.WriteFile(path)) {
            setError(error, t.errorString());
            return false;
        }
        return true;
    }
    }
}

} // namespace kolvane
