/*
 * Appends time-stamped lines to a text log in the archive folder and falls back to a callback when
 * that fails. writeErrorLog builds the line, creates the folder, writes and closes the file, and
 * only then decides whether it succeeded. On failure the reporter gets the original text together
 * with the file's own error, so the message is not lost with the log.
 */
#include "errorlog.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace kolvane {

namespace {

QString fileErrorKind(QFileDevice::FileError error)
{
    // The switch has no default; a value outside the listed enumerators falls through to the
    // return below and is shown as its number.
    switch (error) {
    case QFileDevice::NoError:
        return QStringLiteral("NoError");
    case QFileDevice::ReadError:
        return QStringLiteral("ReadError");
    case QFileDevice::WriteError:
        return QStringLiteral("WriteError");
    case QFileDevice::FatalError:
        return QStringLiteral("FatalError");
    case QFileDevice::ResourceError:
        return QStringLiteral("ResourceError");
    case QFileDevice::OpenError:
        return QStringLiteral("OpenError");
    case QFileDevice::AbortError:
        return QStringLiteral("AbortError");
    case QFileDevice::TimeOutError:
        return QStringLiteral("TimeOutError");
    case QFileDevice::UnspecifiedError:
        return QStringLiteral("UnspecifiedError");
    case QFileDevice::RemoveError:
        return QStringLiteral("RemoveError");
    case QFileDevice::RenameError:
        return QStringLiteral("RenameError");
    case QFileDevice::PositionError:
        return QStringLiteral("PositionError");
    case QFileDevice::ResizeError:
        return QStringLiteral("ResizeError");
    case QFileDevice::PermissionsError:
        return QStringLiteral("PermissionsError");
    case QFileDevice::CopyError:
        return QStringLiteral("CopyError");
    }
    return QString::number(int(error));
}

} // namespace

QString errorLogPath(const QString &archiveFolder)
{
    return QDir(archiveFolder).filePath(QStringLiteral("errorlog.txt"));
}

bool writeErrorLog(const QString &archiveFolder, const QString &text, const ErrorReporter &reporter,
                   const QDateTime &now)
{
    // On 5 January 2024 the line starts with "20240105 ". The text follows the time with no
    // separator, so a caller that wants one puts it at the start of the text.
    const QString line = now.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ')
                         + QLocale::system().toString(now.time(), QLocale::LongFormat) + text + QLatin1Char('\n');
    // The result is not checked here: if the folder cannot be made, the open below fails and takes
    // the reporting path.
    QDir().mkpath(archiveFolder);
    QFile file(errorLogPath(archiveFolder));
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray bytes = line.toUtf8();
        ok = file.write(bytes) == bytes.size();
        // QFile buffers writes, so a full disk may show only when close() flushes. The error is
        // therefore read after closing, and "ok &&" keeps an earlier short write a failure.
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
    }
    if (ok)
        return true;
    // An empty reporter is allowed; the failure then shows only in the return value.
    if (reporter)
        reporter(text + QStringLiteral(". Cannot update \"errorlog.txt\". ") + file.errorString() + QStringLiteral(" (")
                 + fileErrorKind(file.error()) + QLatin1Char(')'));
    return false;
}

} // namespace kolvane
