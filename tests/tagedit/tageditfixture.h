/*
 * Builds five tagged audio files in a temporary folder, opens a new archive beside them and gives
 * tests short queries on its rows. SetUp leaves the archive without rows, so a test that needs
 * them calls addLibrary first, while tests of the tag writers alone can use the files directly.
 * The drives listed in SetUp serve both adding files and turning a full path back into the stored
 * one.
 */
#pragma once

// A small library of real files of every format, added to a fresh archive as kolvane adds them.

#include "../media/mediatools.h"

#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/connection.h"
#include "archive/statement.h"
#include "import/addfiles.h"
#include "media/filerowreader.h"
#include "media/tagfieldwriter.h"
#include "volumes/presentvolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace kolvane::test {

class TagEditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here returns from SetUp, and GoogleTest then does not run the test body, so no
        // test meets half-built files.
        if (!haveMediaTools())
            GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
        ASSERT_TRUE(tmp.isValid());
        // Symbolic links in the temporary path are resolved first, so the paths built from root
        // have one spelling when idOf compares them with stored ones.
        root = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/library");
        QDir().mkpath(root);
        mp3 = root + QStringLiteral("/one.mp3");
        apeMp3 = root + QStringLiteral("/ape only.mp3");
        ogg = root + QStringLiteral("/two.ogg");
        wav = root + QStringLiteral("/three.wav");
        monkey = root + QStringLiteral("/four.ape");
        ASSERT_TRUE(makeMp3(mp3));
        // Tests rely on these values: the composer must outlast an ID3v1 save, and "anna berg"
        // must leave the text index once the artist changes.
        ASSERT_TRUE(
            tagId3v2(mp3, {QStringLiteral("TIT2=One"), QStringLiteral("TPE1=Anna Berg"), QStringLiteral("TRCK=3"),
                           QStringLiteral("TYER=2001"), QStringLiteral("TCOM=Composer")}));
        ASSERT_TRUE(makeMp3(apeMp3));
        ASSERT_TRUE(tagApe(apeMp3, {QStringLiteral("Title=Only in APE"), QStringLiteral("Artist=Ape Artist")}));
        ASSERT_TRUE(makeOgg(ogg, {QStringLiteral("TITLE=Two"), QStringLiteral("ARTIST=Ogg Artist")}));
        ASSERT_TRUE(makeWav(wav, 0.5));
        ASSERT_EQ(python(QStringLiteral(
                             "import sys\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2\n"
                             "w = WAVE(sys.argv[1])\nw.add_tags()\nw.tags.add(TIT2(encoding=3, text='Three'))\n"
                             "w.save()"),
                         {wav})
                      .exitCode,
                  0);
        makeMonkey(monkey);
        ASSERT_TRUE(tagApe(monkey, {QStringLiteral("Title=Four"), QStringLiteral("Year=1999")}));

        SilentArchiveUi ui;
        ArchiveOpenOptions options;
        // The database lies next to the library folder, not in it, so addLibrary's scan of root
        // does not come across it.
        options.path = tmp.filePath(QStringLiteral("kolvane.db"));
        opened = openArchive(db, options, ui);
        media.widths = opened.widths;
        drives = listPresentVolumes();
        volumes = mountedVolumesOf(drives);
    }

    void addLibrary()
    {
        ScanResult run;
        AddProgress progress;
        AddSession session(db, media, drives);
        QString error;
        ASSERT_TRUE(kolvane::addFolder(root, Subfolders::Yes, masksOfFormats(int(AddFormat::All)), session, progress,
                                       run, &error))
            << error.toStdString();
        session.commitIfDue(true);
        ASSERT_EQ(run.counts.added, 5);
    }

    // Every column of every row, by id.
    QMap<int, QVariantMap> allRows()
    {
        QMap<int, QVariantMap> rows;
        Statement q(db, QStringLiteral("select * from maindata order by id"));
        while (q.next()) {
            QVariantMap row;
            // Null becomes an invalid QVariant, which keeps it apart from empty text when rows are
            // compared.
            for (int i = 0; i < q.columnCount(); ++i)
                row.insert(q.columnName(i), q.isNull(i) ? QVariant() : QVariant(q.toText(i)));
            // Relies on id being the first column of maindata.
            rows.insert(q.toInt(0), row);
        }
        return rows;
    }

    // Returns -1 when no row has the path.
    int idOf(const QString &fullPath)
    {
        Statement q(db, QStringLiteral("select id from maindata where dPath = ?1"));
        q.bind(1, pathBelowMountPoint(drives, fullPath));
        return q.next() ? q.toInt(0) : -1;
    }

    QString text(int id, const QString &column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement.
        Statement q(db, QStringLiteral("select ") + column + QStringLiteral(" from maindata where id = ?1"));
        q.bind(1, id);
        return q.next() ? q.toText(0) : QStringLiteral("<no row>");
    }

    // Declared before db so that it is destroyed after it: the connection goes before the folder
    // holding its database is deleted.
    QTemporaryDir tmp;
    QString root, mp3, apeMp3, ogg, wav, monkey;
    Connection db;
    ArchiveOpenResult opened;
    MediaRowContext media;
    PresentVolumes drives;
    MountedVolumes volumes;
};

} // namespace kolvane::test
