/*
 * Replaces a file's content by building a complete copy beside it and renaming that over the
 * original, and grants owner write permission ahead of writes in place. A replacement runs in a
 * fixed order: read the mode, register the change with the journal, let the caller fill the
 * temporary file, sync it, set its mode, rename it, sync the folder. Up to the rename, failures
 * leave the original untouched.
 */
#include "atomicwrite.h"

#include "writejournal.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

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
    const QString tempPath = path + QLatin1Char('~');
    // Constructed before the temporary file exists and destroyed on return, so it spans the whole
    // change, including the cleanup after a failure.
    const JournaledChange change(path, tempPath);
    if (!change.ok()) {
        setError(error, QStringLiteral("the write could not be recorded in the journal"));
        return false;
    }
    QFile out(tempPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, out.errorString());
        return false;
    }
    // The reason is passed as finished text, so errno is read before close and remove can change
    // it.
    const auto fail = [&](const QString &why) {
        out.close();
        QFile::remove(tempPath);
        setError(error, why);
        return false;
    };
    if (!produce(out))
        return fail(out.error() != QFileDevice::NoError ? out.errorString()
                                                        : QStringLiteral("the new content could not be made"));
    // fsync covers only what the kernel holds, so Qt's own buffer must be emptied first.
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
    if (std::rename(QFile::encodeName(tempPath).constData(), native.constData()) != 0) {
        const QString why = errnoText();
        QFile::remove(tempPath);
        setError(error, why);
        return false;
    }
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // The new content is already in place here, so failing to open the folder does not turn the
    // result into false.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace kolvane::tags
