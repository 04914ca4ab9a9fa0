/*
 * Sets up an archive on disk and reads results back from it, so tests judge what an operation
 * stored. The constructor opens the archive before it lists the volumes; addAt then needs that
 * list to turn a path into the stored path and disk fields of a row, and pathOf needs it to go
 * back. The list is a snapshot shared by these methods and by context. The free functions reduce
 * folders to content hashes that can be compared before and after a run.
 */
#pragma once

// A small library for the file-operation tests: files in a temporary folder, each with an
// archive row that points at it, on an archive opened as the programs open it.

#include "archive/archiveopen.h"
#include "archive/archiverow.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "fileops/fileplan.h"
#include "testsupport.h"
#include "volumes/presentvolumes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolvane::test {

struct Library {
    QTemporaryDir tmp;
    QString root; // canonical
    // Declared after tmp, so it is destroyed first and the archive closes before its folder is
    // removed.
    Connection db;
    PresentVolumes drives;

    Library()
    {
        root = QFileInfo(tmp.path()).canonicalFilePath();
        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        options.path = root + QStringLiteral("/kolvane.db");
        openArchive(db, options, ui);
        drives = listPresentVolumes();
    }

    // Call this after mounting something, or paths there are still resolved against the old list.
    void refreshDrives() { drives = listPresentVolumes(); }

    // Writes a file (content made from its name unless given) and archives it with the fields.
    int add(const QString &relative, ArchiveRow fields, QByteArray content = {})
    {
        const QString path = root + u'/' + relative;
        return addAt(path, std::move(fields), std::move(content));
    }

    int addAt(const QString &path, ArchiveRow fields, QByteArray content = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        // Paths differ, so default contents differ too and a hash identifies one file. An empty
        // content argument also gets this default.
        f.write(content.isEmpty() ? path.toUtf8().repeated(3) : content);
        f.close();
        const PathMedium m = mediumOfPath(drives, path);
        EXPECT_TRUE(m.isValid()) << path.toStdString();
        // These four fields replace whatever the caller passed.
        fields.path = m.storedPath;
        fields.diskId = m.diskId;
        fields.driveLabel = m.label;
        fields.driveTypeNo = m.typeCode;
        return appendRow(db, fields);
    }

    ArchiveRow row(int id)
    {
        Statement q(db, QStringLiteral("SELECT * FROM maindata WHERE id = ?"));
        q.bind(1, id);
        ArchiveRow r;
        // An unknown id gives a default row, not a failure.
        if (q.next())
            readRowComplete(r, q);
        return r;
    }

    QString pathOf(int id) { return rowFullPath(row(id), mountedVolumesOf(drives)); }

    QList<ArchiveRow> rows(const QList<int> &ids) { return readRowsById(db, ids); }

    PlanContext context(bool repair = true)
    {
        PlanContext c;
        c.drives = drives;
        // The context points at this library's connection, so it must not outlive the library.
        c.connection = &db;
        c.names.repair = repair;
        return c;
    }

    int rowCount()
    {
        Statement q(db, QStringLiteral("SELECT count(*) FROM maindata"));
        q.next();
        return q.toInt(0);
    }
};

inline ArchiveRow tagged(const QString &artist, const QString &title, const QString &album = QString(), int track = 0)
{
    ArchiveRow r;
    r.artist = artist;
    r.title = title;
    r.album = album;
    r.track = track;
    r.format = 2;
    return r;
}

// Every regular file below a folder (skipping the archive), relative path -> SHA-1 of its content.
inline QMap<QString, QByteArray> hashesBelow(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Matches anywhere in the path, so names that merely begin with the archive's, such as
        // kolvane.db-journal, are skipped too.
        if (p.contains(QStringLiteral("kolvane.db")))
            continue;
        QFile f(p);
        // A file that cannot be opened is left out, so a comparison shows it as missing.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out.insert(p, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

inline QList<QByteArray> sortedValues(const QMap<QString, QByteArray> &m)
{
    // Duplicates stay in the list: a file copied instead of moved changes the result, while a
    // rename does not.
    QList<QByteArray> v = m.values();
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace kolvane::test
