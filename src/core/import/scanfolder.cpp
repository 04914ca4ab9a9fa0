/*
 * Walks a folder tree and collects the files whose extension is among the masks, each with the
 * volume it lies on. scanFolder() calls itself for subfolders and carries its state in one
 * ScanResult: the device of the top folder, and the device and inode of the folders entered. In
 * each folder it reads and sorts the listing, picks out the subfolders, adds the files, calls
 * folderDone and only then goes deeper. A folder that cannot be opened or a file that cannot be
 * examined is noted by noteInvalidFile() and the walk goes on.
 */
#include "scanfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane {

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    return QByteArrayView(bytes).isValidUtf8();
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString joinPath(const QString &folder, const QString &name)
{
    // Keeps the root folder from giving "//a.mp3".
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Compares bytes, so names that are not valid UTF-8 match too and can be reported.
// `upperExtension` must already be in upper case, as only the name's ASCII letters are raised. At
// least one character must precede the dot: for "MP3", "a.mp3" has its dot at 5 - 3 - 1 = 1 and
// matches, while ".mp3" is too short.
bool hasExtension(const QByteArray &name, const QByteArray &upperExtension)
{
    if (name.size() <= upperExtension.size() + 1)
        return false;
    const qsizetype dot = name.size() - upperExtension.size() - 1;
    if (name.at(dot) != '.')
        return false;
    for (qsizetype i = 0; i < upperExtension.size(); ++i) {
        char c = name.at(dot + 1 + i);
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upperExtension.at(i))
            return false;
    }
    return true;
}

// The name stays as the bytes of the listing, because fstatat() needs them unchanged.
struct Entry {
    QByteArray name;
    unsigned char type;
};

} // namespace

// `formats` is a set of bits. Without a known bit the list is empty, and scanFolder() then returns
// at once.
QStringList masksOfFormats(int formats)
{
    QStringList masks;
    if (formats & int(AddFormat::Mp3))
        masks.append(QStringLiteral("MP3"));
    if (formats & int(AddFormat::Ogg))
        masks.append(QStringLiteral("OGG"));
    if (formats & int(AddFormat::Monkey)) {
        masks.append(QStringLiteral("MAC"));
        masks.append(QStringLiteral("APE"));
    }
    if (formats & int(AddFormat::Wav))
        masks.append(QStringLiteral("WAV"));
    return masks;
}

// One invalid byte makes the whole name be escaped, valid multi-byte characters included: "caf"
// followed by the byte E9 becomes "caf\xE9". The text is for display and cannot be used to open
// the file.
QString displayFileName(const QByteArray &name)
{
    if (isValidUtf8(name))
        return QString::fromUtf8(name);
    QString text;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f)
            text.append(QLatin1Char(c));
        else
            text += QLatin1String("\\x") + QString::number(u, 16).rightJustified(2, u'0').toUpper();
    }
    return text;
}

void noteInvalidFile(AddProgress &progress, ScanResult &result, const QString &path, const QString &reason)
{
    result.invalid.append({path, reason});
    ++result.counts.invalid;
    progress.addMessage(QStringLiteral("Invalid File ") + path + QStringLiteral(": ") + reason);
    showAddProgress(progress, result.counts);
}

// Start with depth 0, which sets the volumeDevice that deeper calls compare with. Folders already
// in result.enteredFolders, also from an earlier scan, are skipped with what lies below them.
void scanFolder(const QString &folderIn, const ScanOptions &options, int depth, const PresentVolumes &drives,
                AddProgress &progress, ScanResult &result)
{
    if (options.masks.isEmpty())
        return;
    const QString folder = folderIn.isEmpty() ? QStringLiteral("/") : folderIn;
    // The top folder itself is not tested, but its subfolders are: if the list held the start or a
    // folder above it, only the files directly in the start would be found.
    if (depth > 0) {
        for (const QString &excluded : options.excludedFolders) {
            if (isPathAtOrBelow(folder, excluded)) {
                ++result.skippedOtherVolumes;
                return;
            }
        }
    }
    const QByteArray folderBytes = QFile::encodeName(folder);

    // The listing and the fstatat() calls all use this descriptor, so they concern the same folder
    // even if it is renamed meanwhile. Every return from here on must close it.
    const int fd = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        noteInvalidFile(progress, result, folder, QStringLiteral("cannot read the folder: ") + errnoText(errno));
        return;
    }
    struct stat folderStat {
    };
    if (::fstat(fd, &folderStat) != 0) {
        ::close(fd);
        return;
    }
    if (depth == 0)
        result.volumeDevice = quint64(folderStat.st_dev);
    else if (options.stayOnVolume && quint64(folderStat.st_dev) != result.volumeDevice) {
        ++result.skippedOtherVolumes;
        ::close(fd);
        return;
    }
    // An inode number is unique only within its device, so the key needs both.
    const auto key = std::make_pair(quint64(folderStat.st_dev), quint64(folderStat.st_ino));
    if (result.enteredFolders.contains(key)) {
        ++result.skippedLoops;
        ::close(fd);
        return;
    }
    // Entered before going deeper, so that a link back to this folder or to one above it ends
    // there.
    result.enteredFolders.insert(key);
    ++result.foldersEntered;

    // The listing is read with getdents64 into one buffer kept for every folder: opendir()
    // allocates (and frees) a 32 KB buffer per folder, which costs more than reading a small one.
    thread_local std::vector<char> listing(64 * 1024);
    QList<Entry> entries;
    for (;;) {
        const ssize_t got = ::getdents64(fd, listing.data(), listing.size());
        if (got < 0 && errno == EINTR)
            continue;
        // The names read before the error are kept and still handled.
        if (got < 0) {
            noteInvalidFile(progress, result, folder, QStringLiteral("cannot read the folder: ") + errnoText(errno));
            break;
        }
        if (got == 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto *d = reinterpret_cast<const dirent64 *>(listing.data() + offset);
            // Records differ in length. The step comes before the `continue` lines, which would
            // otherwise repeat the same record forever.
            offset += d->d_reclen;
            // Copies the name out of the buffer, which the next read and the deeper calls on this
            // thread overwrite.
            const QByteArray name(d->d_name);
            if (name == "." || name == "..")
                continue;
            if (name.startsWith('.')) {
                ++result.skippedHidden;
                continue;
            }
            entries.append({name, d->d_type});
        }
    }
    // Makes the order independent of the file system. It goes by bytes, so "B.mp3" comes before
    // "a.mp3".
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

    // The identity of the folder's volume, once for its files.
    const PathMedium medium = mediumOfPath(drives, folder);

    // Subfolders first (their names are taken while the folder is open).
    struct Subfolder {
        QByteArray name;
        bool link;
    };
    QList<Subfolder> subfolders;
    if (options.subfolders) {
        for (const Entry &e : entries) {
            bool isDir = e.type == DT_DIR;
            bool link = e.type == DT_LNK;
            if (e.type == DT_UNKNOWN) { // a file system that does not tell the type in its listing
                // Starts zeroed, so a failed call leaves a mode that is no folder.
                struct stat st {
                };
                link = ::fstatat(fd, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
                isDir = !link && S_ISDIR(st.st_mode);
            }
            if (link) {
                // Without AT_SYMLINK_NOFOLLOW the call looks at the link's target; a broken link
                // fails and is not a folder.
                struct stat st {
                };
                isDir = ::fstatat(fd, e.name.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            // The deeper call gets its path as a QString, from which such a name could not be
            // turned back into its bytes.
            if (!isValidUtf8(e.name)) {
                noteInvalidFile(progress, result, joinPath(folder, displayFileName(e.name)),
                                QStringLiteral("the folder name is not valid UTF-8; its files were left out"));
                continue;
            }
            subfolders.append({e.name, link});
        }
    }
    if (depth == 0) {
        // How many files the walk will find is unknown until it has ended: the bar runs without a
        // fraction (maximum 0) and the counters tell how far it got. A fraction of the top
        // folder's subfolders would stand still for as long as one large subfolder takes.
        progress.setTask(QStringLiteral("Looking for files"));
        progress.setMaximum(0);
        progress.setPosition(0);
    }

    // Files come in the order of the masks, then by name. A match is added once per mask, so no
    // mask should be listed twice.
    for (const QString &mask : options.masks) {
        const QByteArray ext = mask.toLatin1().toUpper();
        // The cancel test starts only after the mask's first file has been handled.
        bool first = true;
        for (const Entry &e : entries) {
            if (!first && !progress.isRunning())
                break;
            if (!hasExtension(e.name, ext) || e.type == DT_DIR)
                continue;
            // A regular file by its listing needs no examination here (on a network share that
            // is a round trip per file): its reader takes its size when it opens it.
            qint64 size = 0;
            // Links are followed, so a link to a regular file counts as a file; links to folders,
            // sockets and the like are passed over silently.
            if (e.type != DT_REG) {
                struct stat st {
                };
                if (::fstatat(fd, e.name.constData(), &st, 0) != 0) {
                    first = false;
                    noteInvalidFile(progress, result, joinPath(folder, displayFileName(e.name)),
                                    QStringLiteral("cannot examine the file: ") + errnoText(errno));
                    continue;
                }
                if (!S_ISREG(st.st_mode))
                    continue;
                size = st.st_size;
            }
            first = false;
            const QString path = joinPath(folder, displayFileName(e.name));
            if (!isValidUtf8(e.name)) {
                noteInvalidFile(progress, result, path, QStringLiteral("the file name is not valid UTF-8"));
                continue;
            }
            // Tested for each file, so that every file left out is named and a folder without
            // matching files reports nothing.
            if (!medium.isValid()) {
                noteInvalidFile(progress, result, path,
                                QStringLiteral("Couldn't find disk identifier: ") + medium.error);
                continue;
            }
            FoundFile rec;
            rec.fileName = path;
            // Rounded down, 5,000,000 bytes giving 4882, and capped so that the value fits an int.
            rec.sizeKb = int(std::min<qint64>(size / 1024, 0x7fffffff));
            rec.driveTypeCode = medium.typeCode;
            rec.diskId = medium.diskId;
            rec.driveLabel = medium.label;
            rec.mountPoint = medium.mountPoint;
            rec.storedPath = joinPath(medium.storedPath, QString::fromUtf8(e.name));
            result.found.append(rec);
            ++result.counts.found;
            showAddProgress(progress, result.counts);
        }
    }
    ::close(fd);

    // The folder is closed by now, so a callback that waits, as FolderWalk's can, holds no
    // descriptor, and neither do the deeper calls. The callback may empty `found` and `invalid`,
    // but volumeDevice and enteredFolders must stay for the rest of the walk.
    if (options.folderDone)
        options.folderDone(result);

    for (qsizetype i = 0; i < subfolders.size(); ++i) {
        if (!progress.isRunning())
            break;
        QString sub = joinPath(folder, QString::fromUtf8(subfolders.at(i).name));
        if (subfolders.at(i).link) {
            // With the real path, the excluded folders and the volume are judged by where the
            // target lies, not the link. It is empty when the target no longer exists.
            const QString real = QFileInfo(sub).canonicalFilePath();
            if (real.isEmpty())
                continue;
            sub = real;
        }
        scanFolder(sub, options, depth + 1, drives, progress, result);
    }
}

} // namespace kolvane
