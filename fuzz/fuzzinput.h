#pragma once

// Puts a fuzz input into a file, since the readers work on files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace kolvane::fuzz {

inline QString inputPath()
{
    static const QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                           : QDir::tempPath())
                                + QStringLiteral("/kolvane-fuzz-%1").arg(::getpid());
    return path;
}

inline QString writeInput(const uint8_t *data, size_t size)
{
    const QString path = inputPath();
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace kolvane::fuzz
