#include "atomicwrite.h"

#include "writejournal.h"

#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kolvane::tags {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads the global errno, so call it straight after the failing call, before another call can
// overwrite it.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray identityOf(int dirfd, const char *path, int flags)
{
    struct statx sx {
    };
    if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_INO))
        return QByteArray();
    QByteArray id = QByteArray::number(quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor))) + ':'
                    + QByteArray::number(quint64(sx.stx_ino));
    if (sx.stx_mask & STATX_BTIME)
        id += ':' + QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(sx.stx_btime.tv_nsec);
    return id;
}

// A file without a name in `dir`, for linking under a name later; -1 where the filesystem cannot
// make one (or a name cannot be given to it through /proc).
int openUnnamed(const QByteArray &dir)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Gives the unnamed file `fd` the first free temporary name of `path`. Sets errno to EEXIST when
// every name is taken.
QString linkUnderFreeName(int fd, const QString &path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int n = 0; n < kTemporaryNameCount; ++n) {
        const QString name = temporaryName(path, n);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

// Creates the first free temporary name of `path` exclusively; -1 with errno set when none can be made.
int createUnderFreeName(const QString &path, QString &name)
{
    for (int n = 0; n < kTemporaryNameCount; ++n) {
        name = temporaryName(path, n);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

} // namespace

QString temporaryName(const QString &path, int attempt)
{
    return path + QLatin1Char('~') + (attempt > 0 ? QString::number(attempt) : QString());
}

QByteArray fileIdentity(const QString &path)
{
    return identityOf(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW);
}

QByteArray fileIdentity(int fd)
{
    return identityOf(fd, "", AT_EMPTY_PATH);
}

bool removeFileOfIdentity(const QString &path, const QByteArray &identity)
{
    return !identity.isEmpty() && fileIdentity(path) == identity && ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool makeOwnerWritable(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(native.constData(), &st) != 0) {
        setError(error, errnoText());
        return false;
    }
    // Only the file's owner or a privileged user may chmod, so a file whose bit is already set
    // skips that call. Otherwise 0444 becomes 0644.
    if (st.st_mode & S_IWUSR)
        return true;
    if (::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        setError(error, errnoText());
        return false;
    }
    return true;
}

bool replaceFileAtomically(const QString &path, const std::function<bool(QFile &out)> &produce, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(native.constData(), &st) != 0) {
        setError(error, errnoText());
        return false;
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const QString notJournaled = QStringLiteral("the write could not be recorded in the journal");

    // The journal learns the temporary file's identity before the file has a name: a write cut
    // short at any point leaves either no file or one the next start knows as this program's.
    QString tempPath;
    QByteArray identity;
    std::optional<JournaledChange> change;
    int fd = openUnnamed(dir);
    if (fd >= 0) {
        identity = fileIdentity(fd);
        change.emplace(path, temporaryName(path, 0), identity);
        if (identity.isEmpty() || !change->ok()) {
            ::close(fd);
            setError(error, identity.isEmpty() ? errnoText() : notJournaled);
            return false;
        }
        tempPath = linkUnderFreeName(fd, path);
        if (tempPath.isEmpty()) {
            const int why = errno;
            ::close(fd);
            fd = -1;
            change.reset();
            if (why == EEXIST) {
                setError(error, QStringLiteral("no free name for a temporary file beside the file"));
                return false;
            }
        }
    }
    if (fd < 0) {
        // A filesystem without unnamed files: the name is taken exclusively first.
        fd = createUnderFreeName(path, tempPath);
        if (fd < 0) {
            setError(error, errno == EEXIST ? QStringLiteral("no free name for a temporary file beside the file")
                                            : errnoText());
            return false;
        }
        identity = fileIdentity(fd);
        change.emplace(path, tempPath, identity);
        if (identity.isEmpty() || !change->ok()) {
            ::close(fd);
            ::unlink(QFile::encodeName(tempPath).constData());
            setError(error, notJournaled);
            return false;
        }
    }

    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        removeFileOfIdentity(tempPath, identity);
        setError(error, out.errorString());
        return false;
    }
    const auto fail = [&](const QString &why) {
        out.close();
        removeFileOfIdentity(tempPath, identity);
        setError(error, why);
        return false;
    };
    if (!produce(out))
        return fail(out.error() != QFileDevice::NoError ? out.errorString()
                                                        : QStringLiteral("the new content could not be made"));
    if (!out.flush())
        return fail(out.errorString());
    if (::fsync(out.handle()) != 0)
        return fail(errnoText());
    // Keep the original's permissions, with write permission for the owner.
    if (::fchmod(out.handle(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return fail(errnoText());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(out.errorString());
    if (std::rename(QFile::encodeName(tempPath).constData(), native.constData()) != 0)
        return fail(errnoText());
    // Make the rename itself durable.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace kolvane::tags
