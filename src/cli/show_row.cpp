// The "Archive row" section of kolvane-cli show: the values the media layer would store.
#include "show.h"
#include "terminalui.h"

#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiveschema.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "media/filerowreader.h"
#include "settings/programfolders.h"
#include "settings/settingsstore.h"
#include "volumes/presentvolumes.h"

#include <QDir>
#include <QFileInfo>

namespace kolvane::cli {

namespace {

// Shows what the archive would store for a file without adding it. rowShowContext gathers once
// what does not depend on the file: tag settings, text widths and mounted volumes.
// addArchiveRowSection then takes that context for each file, finds the file's volume, has
// buildFileRow make the row and lists its values. Failures there become an "error" field inside
// the section and leave report.error alone, so the sections already in the report still stand.
QString dateText(const QDateTime &d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace

RowShowContext rowShowContext(const QString &archivePath)
{
    RowShowContext c;
    const SettingsStore store(SettingsStore::defaultFilePath());
    // The settings come from the user's default settings file even when another archive is named;
    // archivePath affects only the widths.
    c.media.settings = loadGeneralSettings(store);
    // The widths of the archive when there is one, else those of a new archive.
    c.media.widths.title = c.media.widths.artist = c.media.widths.album = archiveschema::kInitialTextWidth;
    c.media.widths.comment = c.media.widths.composer = archiveschema::kInitialTextWidth;
    c.media.widths.driveLabel = archiveschema::kInitialDriveLabelWidth;
    // An empty path means the archive in the folder the settings name.
    const QString path = archivePath.isEmpty() ? archiveFilePath(archiveFolder(store)) : archivePath;
    if (QFileInfo(path).isFile()) {
        try {
            // The connection lives only inside this block; just the widths are carried out of it.
            Connection db;
            ArchiveOpenOptions options{path};
            options.access = ArchiveAccess::ReadAsItIs;
            SilentArchiveUi ui;
            c.media.widths = openArchive(db, options, ui).widths;
        } catch (const std::exception &) {
            // Not an archive: the widths of a new one.
        }
    }
    c.drives = listPresentVolumes();
    return c;
}

void addArchiveRowSection(const QString &path, ShowReport &report, const RowShowContext &context)
{
    // Here the report is left untouched, with no section at all. Past this point every way out
    // appends exactly one section.
    if (formatOfFile(path) == FormatUnknown || !QFileInfo(path).isFile())
        return;
    ShowSection s;
    s.title = QStringLiteral("Archive row");
    FoundFile file;
    // Symbolic links are resolved first, so the volume and the stored path are those of the real
    // file. The test above has made sure the file exists, without which this would be empty.
    file.fileName = QFileInfo(path).canonicalFilePath();
    const PathMedium medium = mediumOfPath(context.drives, file.fileName);
    if (!medium.isValid()) {
        // The explicit QString matters when Qt's string builder is switched on: "+" then yields a
        // builder object, which does not turn into the QVariant that add takes.
        s.add(QStringLiteral("error"), QString(QStringLiteral("Couldn't find disk identifier: ") + medium.error));
        report.sections.append(s);
        return;
    }
    file.diskId = medium.diskId;
    file.driveTypeCode = medium.typeCode;
    file.driveLabel = medium.label;
    file.mountPoint = medium.mountPoint;
    file.storedPath = medium.storedPath;
    // Whole kilobytes, rounded down: 1500000 bytes give 1464, and a file under 1024 bytes gives 0.
    file.sizeKb = int(QFileInfo(path).size() / 1024);
    ArchiveRow r;
    QString error;
    if (!buildFileRow(file, context.media, r, &error)) {
        s.add(QStringLiteral("error"), QString(QStringLiteral("not added: ") + error));
        report.sections.append(s);
        return;
    }
    // Taken from the volume lookup and not from the row, hence the plain name among the column
    // names that follow. The order of the calls is the order in which the fields are shown.
    s.add(QStringLiteral("mount point"), medium.mountPoint);
    s.add(QStringLiteral("dPath"), r.path);
    s.add(QStringLiteral("dDriveSerialNumber"), r.diskId);
    s.add(QStringLiteral("dDriveLabel"), r.driveLabel);
    s.add(QStringLiteral("dDriveType"), r.driveTypeNo);
    s.add(QStringLiteral("dDriveLetter"), r.driveLetter);
    s.add(QStringLiteral("dFormat"), r.format);
    s.add(QStringLiteral("dFileSize"), r.fileSize);
    // An invalid date is shown as empty text, so the field is still listed.
    s.add(QStringLiteral("dFileDate"), dateText(r.fileDate));
    s.add(QStringLiteral("dDateAdded"), dateText(r.dateAdded));
    s.add(QStringLiteral("dGroupId"), r.groupId);
    s.add(QStringLiteral("dTitle"), r.title);
    s.add(QStringLiteral("dArtist"), r.artist);
    s.add(QStringLiteral("dAlbum"), r.album);
    s.add(QStringLiteral("dYear"), r.year);
    s.add(QStringLiteral("dTrack"), r.track);
    s.add(QStringLiteral("dGenre"), r.genre);
    s.add(QStringLiteral("dComment"), r.comment);
    s.add(QStringLiteral("dComposer"), r.composer);
    s.add(QStringLiteral("dEncoder"), r.encoder);
    s.add(QStringLiteral("dCopyright"), r.copyright);
    s.add(QStringLiteral("dLanguage"), r.language);
    s.add(QStringLiteral("dLink"), r.link);
    // The shown name and the member differ here: this column is filled from formatVersion,
    // dMPEGLayer from formatDetail and, further down, dMPEGEmphasis from formatFlags. Keep these
    // pairs when changing either side.
    s.add(QStringLiteral("dMPEGVersion"), r.formatVersion);
    s.add(QStringLiteral("dMPEGLayer"), r.formatDetail);
    s.add(QStringLiteral("dMPEGBitrate"), r.mpegBitRate);
    s.add(QStringLiteral("dMPEGFrequency"), r.mpegFrequency);
    s.add(QStringLiteral("dChannelMode"), r.channelMode);
    s.add(QStringLiteral("dLength"), r.length);
    s.add(QStringLiteral("dMPEGFrames"), r.mpegFrames);
    s.add(QStringLiteral("dMPEGCRC"), r.mpegCrc);
    s.add(QStringLiteral("dMPEGCopyright"), r.mpegCopyright);
    s.add(QStringLiteral("dMPEGOriginal"), r.mpegOriginal);
    s.add(QStringLiteral("dMPEGEmphasis"), r.formatFlags);
    s.add(QStringLiteral("dMPEGEncoder"), r.mpegEncoder);
    report.sections.append(s);
}

} // namespace kolvane::cli
