/*
 * Renames, copies and compares files through Linux system calls, with no state kept between calls.
 * The functions that change the disk return 0 or an errno value and share renameFile:
 * copyThroughTemporary ends with it once the copy is complete, and renameThroughTemporary uses it
 * for both moves and for the way back. The questions about mounts and name length fall back on the
 * nearest existing folder, so a target yet to be created can be judged too.
 */
#include "fileops/filemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kolvane {

namespace {

// A file's name is recorded in its folder, so syncing the file alone would not make a rename last
// through a crash.
int syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc == EINVAL ? 0 : rc; // some file systems cannot sync folders
}

} // namespace

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int renameFile(const QString &from, const QString &to, Replace replace)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (replace == Replace::Yes)
        return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These errors mean that the flag is not supported here; others, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // The file system cannot refuse to replace: link() never replaces, then drop the old name.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return 0;
    }
    // link() also fails where there are no hard links or the source is a folder, so the target is
    // then looked up. lstat() counts a dangling link as existing.
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {
    };
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

int copyThroughTemporary(const QString &from, const QString &temp, const QString &to, Replace replace)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(temp);
    const int in = ::open(f.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st {
    };
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    // O_EXCL refuses a temporary name already in use, and the early return skips the unlink()
    // below, so the file standing there is kept.
    const int out = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int rc = 0;
    static constexpr size_t kBuffer = 1 << 20;
    QByteArray buffer(qsizetype(kBuffer), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), kBuffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            rc = errno;
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        // write() may take less than asked: if 400000 of 1048576 bytes go out, the next turn sends
        // the other 648576.
        while (done < n) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                rc = errno;
                break;
            }
            done += w;
        }
        if (rc != 0)
            break;
    }
    ::close(in);
    if (rc == 0) {
        // The times are set after the last write, which would change the modification time again.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            rc = errno;
    }
    // close() can report a late write error; an earlier error takes precedence.
    if (::close(out) != 0 && rc == 0)
        rc = errno;
    if (rc == 0)
        rc = renameFile(temp, to, replace);
    if (rc != 0) {
        ::unlink(t.constData());
        return rc;
    }
    return syncFolderOf(to);
}

int renameThroughTemporary(const QString &from, const QString &temp, const QString &to)
{
    // On case-insensitive media "song" and "Song" are one entry, so a direct rename would report
    // EEXIST; the move to the temporary name frees it.
    int rc = renameFile(from, temp, Replace::No);
    if (rc != 0)
        return rc;
    rc = renameFile(temp, to, Replace::No);
    if (rc != 0)
        renameFile(temp, from, Replace::No);
    return rc;
}

QString nearestExistingFolder(const QString &path)
{
    QString p = QDir::cleanPath(path);
    // With only /music present, /music/a/b is tried, then /music/a, then /music. A relative path
    // runs out of slashes and gives an empty result.
    while (!p.isEmpty()) {
        const QFileInfo info(p);
        if (info.isDir())
            return info.canonicalFilePath();
        const qsizetype slash = p.lastIndexOf(u'/');
        if (slash < 0)
            return {};
        p = slash == 0 ? QStringLiteral("/") : p.left(slash);
        if (p == QLatin1String("/") && QFileInfo(p).isDir())
            return p;
    }
    return {};
}

namespace {

// The mount id and device of a path or of its nearest existing folder; false when neither exists.
bool mountOf(const QString &path, quint64 &mountId, dev_t &device)
{
    QString p = path;
    struct statx sx {
    };
    // A link is judged by where it lies itself, since rename() moves the link and not its target.
    if (::statx(AT_FDCWD, QFile::encodeName(p).constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) {
        p = nearestExistingFolder(path);
        if (p.isEmpty() || ::statx(AT_FDCWD, QFile::encodeName(p).constData(), 0, STATX_MNT_ID, &sx) != 0)
            return false;
    }
    mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return true;
}

} // namespace

bool onOneMount(const QString &a, const QString &b)
{
    quint64 mountA = 0;
    quint64 mountB = 0;
    dev_t deviceA = 0;
    dev_t deviceB = 0;
    if (!mountOf(a, mountA, deviceA) || !mountOf(b, mountB, deviceB))
        return false;
    return deviceA == deviceB && mountA == mountB; // without mount ids (old kernels) both are 0
}

bool stampOfFile(const QString &path, FileStamp &stamp)
{
    struct stat st {
    };
    // stat() follows links, so a link to a regular file is accepted. On false the stamp is left
    // unchanged.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = st.st_size;
    // 5 s and 7 ns give 5000000007; the cast comes first so that the product is computed in 64
    // bits.
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool isSameFile(const QString &a, const QString &b)
{
    struct stat sa {
    };
    struct stat sb {
    };
    // Hard links share an inode and symbolic links are followed, so both count as the same file; a
    // missing path gives false.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool pathExists(const QString &path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int maxNameBytesOf(const QString &path)
{
    const QString folder = nearestExistingFolder(path);
    if (folder.isEmpty())
        return 255;
    const long n = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf() returns -1 on an error or when there is no limit. A limit of 143 is passed on, a
    // larger one than 255 is capped.
    return n > 0 && n < 255 ? int(n) : 255;
}

} // namespace kolvane
