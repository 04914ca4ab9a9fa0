// The "Archive row" section of kolvane-cli show: the values the media layer would store.
#include "show.h"
#include "terminalui.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "media/mediafile.h"
#include "settings/programfolders.h"
#include "settings/settingsstore.h"
#include "volumes/drivelist.h"

#include <QDir>
#include <QFileInfo>

namespace kolvane::cli {

namespace {

QString dateText(const QDateTime &d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace

RowShowContext rowShowContext(const QString &archivePath)
{
    RowShowContext c;
    const SettingsStore store(SettingsStore::defaultFilePath());
    c.media.settings = loadGeneralSettings(store);
    // The widths of the archive when there is one, else those of a new archive.
    c.media.widths.title = c.media.widths.artist = c.media.widths.album = archiveschema::kInitialTextWidth;
    c.media.widths.comment = c.media.widths.composer = archiveschema::kInitialTextWidth;
    c.media.widths.driveLabel = archiveschema::kInitialDriveLabelWidth;
    const QString path = archivePath.isEmpty() ? archiveFilePath(archiveFolder(store)) : archivePath;
    if (QFileInfo(path).isFile()) {
        try {
            Connection db;
            db.open(path, Connection::OpenMode::ReadOnly);
            TerminalUi ui(stderr);
            c.media.widths = ReadColumnWidths(db, ui);
        } catch (const std::exception &) {
            // Not an archive: the widths of a new one.
        }
    }
    c.drives = BuildDriveList();
    return c;
}

void addArchiveRowSection(const QString &path, ShowReport &report, const RowShowContext &context)
{
    if (FormatOfFile(path) == FormatUnknown || !QFileInfo(path).isFile())
        return;
    ShowSection s;
    s.title = QStringLiteral("Archive row");
    TMediaFileRec file;
    file.FileName = QFileInfo(path).canonicalFilePath();
    const PathMedium medium = MediumOfPath(context.drives, file.FileName);
    if (!medium.isValid()) {
        s.add(QStringLiteral("error"), QString(QStringLiteral("Couldn't find disk identifier: ") + medium.error));
        report.sections.append(s);
        return;
    }
    file.DiskId = medium.diskId;
    file.DriveTypeCode = medium.typeCode;
    file.DriveLabel = medium.label;
    file.DriveLetter = medium.driveLetter;
    file.StoredPath = medium.storedPath;
    file.SizeKb = int(QFileInfo(path).size() / 1024);
    TMainDataRecComplete r;
    QString error;
    if (!BuildFileRow(file, context.media, r, &error)) {
        s.add(QStringLiteral("error"), QString(QStringLiteral("not added: ") + error));
        report.sections.append(s);
        return;
    }
    s.add(QStringLiteral("mount point"), medium.driveLetter);
    s.add(QStringLiteral("dPath"), r.Path);
    s.add(QStringLiteral("dDriveSerialNumber"), r.DiskId);
    s.add(QStringLiteral("dDriveLabel"), r.DriveLabel);
    s.add(QStringLiteral("dDriveType"), r.DriveTypeNo);
    s.add(QStringLiteral("dDriveLetter"), r.DriveLetter);
    s.add(QStringLiteral("dFormat"), r.Format);
    s.add(QStringLiteral("dFileSize"), r.FileSize);
    s.add(QStringLiteral("dFileDate"), dateText(r.FileDate));
    s.add(QStringLiteral("dDateAdded"), dateText(r.DateAdded));
    s.add(QStringLiteral("dGroupId"), r.GroupId);
    s.add(QStringLiteral("dTitle"), r.Title);
    s.add(QStringLiteral("dArtist"), r.Artist);
    s.add(QStringLiteral("dAlbum"), r.Album);
    s.add(QStringLiteral("dYear"), r.Year);
    s.add(QStringLiteral("dTrack"), r.Track);
    s.add(QStringLiteral("dGenre"), r.Genre);
    s.add(QStringLiteral("dComment"), r.Comment);
    s.add(QStringLiteral("dComposer"), r.Composer);
    s.add(QStringLiteral("dEncoder"), r.Encoder);
    s.add(QStringLiteral("dCopyright"), r.Copyright);
    s.add(QStringLiteral("dLanguage"), r.Language);
    s.add(QStringLiteral("dLink"), r.Link);
    s.add(QStringLiteral("dMPEGVersion"), r.MpegVersion);
    s.add(QStringLiteral("dMPEGLayer"), r.MpegLayer);
    s.add(QStringLiteral("dMPEGBitrate"), r.MpegBitRate);
    s.add(QStringLiteral("dMPEGFrequency"), r.MpegFrequency);
    s.add(QStringLiteral("dChannelMode"), r.ChannelMode);
    s.add(QStringLiteral("dLength"), r.Length);
    s.add(QStringLiteral("dMPEGFrames"), r.MpegFrames);
    s.add(QStringLiteral("dMPEGCRC"), r.MpegCrc);
    s.add(QStringLiteral("dMPEGCopyright"), r.MpegCopyright);
    s.add(QStringLiteral("dMPEGOriginal"), r.MpegOriginal);
    s.add(QStringLiteral("dMPEGEmphasis"), r.MpegEmphasis);
    s.add(QStringLiteral("dMPEGEncoder"), r.MpegEncoder);
    report.sections.append(s);
}

} // namespace kolvane::cli
