#include "rowrefresh.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "media/mediafile.h"

#include <QFile>

#include <sys/stat.h>

namespace kolvane {

void storeRereadRow(Connection &connection, const ArchiveRow &row)
{
    Statement &q = connection.cachedStatement(QStringLiteral(
        "update maindata set dTitle = ?1, dArtist = ?2, dAlbum = ?3, dComment = ?4, dComposer = ?5, dGenre = ?6, "
        "dEncoder = ?7, dCopyright = ?8, dLanguage = ?9, dLink = ?10, dYear = ?11, dTrack = ?12, dFileSize = ?13, "
        "dLength = ?14, dMPEGVersion = ?15, dMPEGLayer = ?16, dMPEGBitrate = ?17, dMPEGFrequency = ?18, "
        "dChannelMode = ?19, dMPEGFrames = ?20, dMPEGEmphasis = ?21, dMPEGCRC = ?22, dMPEGCopyright = ?23, "
        "dMPEGOriginal = ?24, dMPEGEncoder = ?25, dFileDate = ?26, dFileModified = ?27, dFileChanged = ?28 where id = ?29"));
    int i = 0;
    for (const QString *text : {&row.title, &row.artist, &row.album, &row.comment, &row.composer, &row.genre,
                                &row.encoder, &row.copyright, &row.language, &row.link})
        q.bind(++i, *text);
    q.bind(++i, int(row.year));
    q.bind(++i, int(row.track));
    q.bind(++i, int(row.fileSize));
    q.bind(++i, row.length);
    for (int32_t n : {row.mpegVersion, row.mpegLayer, row.mpegBitRate, row.mpegFrequency, row.channelMode,
                      row.mpegFrames, row.mpegEmphasis})
        q.bind(++i, int(n));
    for (bool flag : {row.mpegCrc, row.mpegCopyright, row.mpegOriginal})
        q.bind(++i, flag ? 1 : 0);
    q.bind(++i, row.mpegEncoder);
    q.bindDateOnly(++i, row.fileDate);
    for (qint64 time : {row.fileModified, row.fileChanged}) {
        if (time != 0)
            q.bind(++i, time);
        else
            q.bind(++i, nullptr);
    }
    q.bind(++i, int(row.id));
    q.exec();
}

RowTagValues updateRowFromTag(Connection &connection, int rowId, const QString &path, int tagType,
                              const ColumnWidths &widths)
{
    RowTagValues v;
    v.tagType = tagType;
    TagFields tag;
    clearCommentInfo(tag);
    readTagFields(path, tagType, tag);
    bool ok = false;
    const long long year = tag.year.toLongLong(&ok);
    v.year = ok ? clampInt(year, 32000) : 0;
    v.track = clampInt(tag.track, 32000);
    TagFields &f = v.fields;
    f.title = cutText(tag.title, widths.title);
    f.artist = cutText(tag.artist, widths.artist);
    f.album = cutText(tag.album, widths.album);
    f.comment = cutText(tag.comment, widths.comment);
    f.genre = cutText(tag.genre, 25);
    f.year = QString::number(v.year);
    f.track = v.track;

    QString sql = QStringLiteral("update maindata set dYear = ?1, dTrack = ?2, dTitle = ?3, dArtist = ?4, "
                                 "dAlbum = ?5, dComment = ?6, dGenre = ?7");
    const bool copyright = tagType == TagId3v2 || tagType == TagApe;
    const bool id3v2 = tagType == TagId3v2;
    if (copyright) {
        f.copyright = cutText(tag.copyright, 50);
        sql += QStringLiteral(", dCopyright = ?8");
    }
    if (id3v2) {
        f.encoder = cutText(tag.encoder, 50);
        f.composer = cutText(tag.composer, widths.composer);
        f.language = cutText(tag.language, 25);
        f.link = cutText(tag.link, 100);
        sql += QStringLiteral(", dEncoder = ?9, dComposer = ?10, dLanguage = ?11, dLink = ?12");
    }
    // The file as this write left it: a re-read of changed files only need not read it again.
    sql += QStringLiteral(", dFileModified = ?14, dFileChanged = ?15 where id = ?13");
    Statement q(connection, sql);
    q.bind(1, v.year);
    q.bind(2, v.track);
    q.bind(3, f.title);
    q.bind(4, f.artist);
    q.bind(5, f.album);
    q.bind(6, f.comment);
    q.bind(7, f.genre);
    if (copyright)
        q.bind(8, f.copyright);
    if (id3v2) {
        q.bind(9, f.encoder);
        q.bind(10, f.composer);
        q.bind(11, f.language);
        q.bind(12, f.link);
    }
    q.bind(13, rowId);
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        q.bind(14, qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        q.bind(15, qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000);
    } else {
        q.bind(14, nullptr);
        q.bind(15, nullptr);
    }
    q.exec();
    markPickListsStale(connection);
    return v;
}

} // namespace kolvane
