#include "tageditfixture.h"

#include "indexedsearch.h"

#include "tagedit/reread.h"
#include "tagedit/rowrefresh.h"
#include "tagedit/tageditorrules.h"
#include "tagedit/tagwritejournal.h"
#include "tags/atomicwrite.h"
#include "tags/writejournal.h"

#include <QFile>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// A failed query gives -1, which no test can mistake for an empty journal.
int journalRows(Connection &db)
{
    Statement q(db, QStringLiteral("select count(*) from tagwrites"));
    return q.next() ? q.toInt(0) : -1;
}

// Records what the writers announce and, when asked, changes the file after the write as a
// failing disk or another program would.
class SpyJournal : public tags::WriteJournal
{
public:
    QStringList begun;
    QString spoil; // the file to overwrite at its end
    bool beginInPlace(const QString &path, qint64, const QByteArray &, const QByteArray &, qint64, qint64) override
    {
        begun.append(QStringLiteral("in place ") + path);
        m_path = path;
        return true;
    }
    bool beginRebuild(const QString &path, const QString &, const QByteArray &) override
    {
        begun.append(QStringLiteral("rebuild ") + path);
        m_path = path;
        return true;
    }
    void end() override
    {
        if (m_path == spoil) {
            QFile f(m_path);
            if (f.open(QIODevice::ReadWrite)) {
                const QByteArray all = f.readAll();
                // The text as ISO-8859-1 or UTF-16: its second character becomes "x".
                const QString text = QStringLiteral("Verified");
                for (const QByteArray &form :
                     {text.toLatin1(), QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)}) {
                    const qsizetype at = all.indexOf(form);
                    if (at >= 0) {
                        f.seek(at + form.size() / text.size());
                        f.write("x");
                        break;
                    }
                }
            }
        }
    }

private:
    QString m_path;
};

} // namespace

// Adds nothing to the fixture but a suite name. The files exist in each test, the rows only after
// addLibrary.
class TagWriteTest : public TagEditFixture
{
};

TEST_F(TagWriteTest, EveryWriterAnnouncesItsChangeAndTheArchiveJournalIsEmptyAfterwards)
{
    TagFields f;
    f.title = QStringLiteral("New title");
    SpyJournal spy;
    {
        // The spy is in force until the end of this block, so it no longer receives the writes
        // made below under the archive's own journal.
        const tags::ScopedWriteJournal scope(&spy);
        for (const QString &file : {mp3, ogg, wav, monkey})
            ASSERT_TRUE(writeTagFields(file, primaryTagType(formatOfFile(file), media.settings), f,
                                       QStringLiteral("DTITLE"), ReadFirst::Yes));
        ASSERT_TRUE(writeTagFields(mp3, TagId3v1, f, QStringLiteral("DTITLE"), ReadFirst::Yes));
        ASSERT_TRUE(removeTagFromFile(mp3, TagId3v1));
    }
    // Four primary tags, one ID3v1 tag and one removal: each of the six operations announces
    // itself exactly once.
    EXPECT_EQ(spy.begun.size(), 6) << spy.begun.join(QLatin1Char('\n')).toStdString();

    // Has to stay alive during the writes that follow, as it is what ties them to the tagwrites
    // table.
    const JournaledTagWrites journal(db);
    f.title = QString(3000, QLatin1Char('L')); // outgrows the padding: a rebuild
    ASSERT_TRUE(writeTagFields(mp3, TagId3v2, f, QStringLiteral("DTITLE"), ReadFirst::Yes));
    ASSERT_TRUE(writeTagFields(monkey, TagApe, f, QStringLiteral("DTITLE"), ReadFirst::Yes));
    EXPECT_EQ(journalRows(db), 0);
}

// The tag is read back after writing; a file that does not hold what was written is a failure.
TEST_F(TagWriteTest, AWriteThatDoesNotReadBackIsAFailure)
{
    SpyJournal spy;
    spy.spoil = mp3;
    const tags::ScopedWriteJournal scope(&spy);
    TagFields f;
    f.title = QStringLiteral("Verified");
    QString why;
    EXPECT_FALSE(writeTagFields(mp3, TagId3v2, f, QStringLiteral("DTITLE"), ReadFirst::Yes, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("does not hold the new title"))) << why.toStdString();
    // With an empty path the spy damages nothing. The same write now succeeds, which shows that
    // the first failure came from the changed byte alone.
    spy.spoil.clear();
    EXPECT_TRUE(writeTagFields(mp3, TagId3v2, f, QStringLiteral("DTITLE"), ReadFirst::Yes, &why)) << why.toStdString();
}

TEST_F(TagWriteTest, UnfinishedWritesAreUndoneOrCleanedUpAtTheNextStart)
{
    const QByteArray original = readFile(mp3);
    TagWriteJournal journal(db);
    // An in-place write cut short: half of the new bytes reached the file.
    const QByteArray before = original.left(64);
    QByteArray after = before;
    after.replace(10, 20, QByteArray(20, 'N'));
    ASSERT_TRUE(journal.beginInPlace(mp3, 0, before, after, original.size(), original.size()));
    {
        QFile f(mp3);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write(QByteArray(10, 'N'));
    }
    // A rebuild cut short: its temporary file is left over, under the name that a backup of the
    // user's left free. The backup stays; so does a file the user made under a name of a rebuild
    // whose record (of an older version) lacks the temporary file's identity.
    const QString backup = ogg + QLatin1Char('~');
    writeFile(backup, "the user's backup");
    const QString temp = tags::temporaryName(ogg, 1);
    writeFile(temp, "half a file");
    ASSERT_TRUE(journal.beginRebuild(ogg, backup, tags::fileIdentity(temp)));
    const QString monkeyBackup = monkey + QLatin1Char('~');
    writeFile(monkeyBackup, "another backup");
    {
        Statement old(db, QStringLiteral("insert into tagwrites (dPath, dTempPath) values (?1, ?2)"));
        old.bind(1, monkey);
        old.bind(2, monkeyBackup);
        old.exec();
    }
    // A write cut short on a file that someone else changed since: left alone.
    const QByteArray wavBefore = readFile(wav).mid(100, 16);
    ASSERT_TRUE(
        journal.beginInPlace(wav, 100, wavBefore, QByteArray(16, 'A'), readFile(wav).size(), readFile(wav).size()));
    QByteArray changedWav = readFile(wav);
    changedWav.replace(100, 16, QByteArray(16, 'Z'));
    writeFile(wav, changedWav);
    ASSERT_EQ(journalRows(db), 4);

    const TagWriteRecovery r = recoverUnfinishedTagWrites(db);
    EXPECT_EQ(r.restored, 1);
    EXPECT_EQ(r.tempFilesRemoved, 1);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.first().contains(wav));
    EXPECT_EQ(readFile(mp3), original);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(readFile(backup), QByteArray("the user's backup"));
    EXPECT_EQ(readFile(monkeyBackup), QByteArray("another backup"));
    EXPECT_EQ(readFile(wav), changedWav);
    EXPECT_EQ(journalRows(db), 0);
}

// An archive made before the temporary file's identity was recorded gets its column when it is
// opened; its records of rebuilds cut short leave the files of their names alone.
TEST_F(TagWriteTest, AnOlderArchiveGainsTheIdentityColumn)
{
    // As an earlier version left it, which recorded no structure number.
    db.exec(QStringLiteral("alter table tagwrites drop column dTempIdentity; PRAGMA user_version = 0"));
    const QString backup = ogg + QLatin1Char('~');
    writeFile(backup, "the user's backup");
    {
        Statement old(db, QStringLiteral("insert into tagwrites (dPath, dTempPath) values (?1, ?2)"));
        old.bind(1, ogg);
        old.bind(2, backup);
        old.exec();
    }
    db.close();
    SilentArchiveUi ui;
    ArchiveOpenOptions options;
    options.path = tmp.filePath(QStringLiteral("kolvane.db"));
    openArchive(db, options, ui);
    const TagWriteRecovery r = recoverUnfinishedTagWrites(db);
    EXPECT_EQ(r.tempFilesRemoved, 0);
    EXPECT_EQ(readFile(backup), QByteArray("the user's backup"));
    EXPECT_EQ(journalRows(db), 0);
    // Writes are journaled again: a rebuild of the Ogg file leaves the backup.
    const JournaledTagWrites journal(db);
    TagFields f;
    f.title = QString(3000, QLatin1Char('L'));
    ASSERT_TRUE(writeTagFields(ogg, TagOgg, f, QStringLiteral("DTITLE"), ReadFirst::Yes));
    EXPECT_EQ(readFile(backup), QByteArray("the user's backup"));
}

TEST_F(TagWriteTest, ASavedTagUpdatesOnlyTheFieldsItsKindHolds)
{
    addLibrary();
    const int id = idOf(mp3);
    // Adding indexed the row for "Contains".
    EXPECT_EQ(idsContaining(db, QStringLiteral("Artist"), QStringLiteral("anna berg")), QList<int>{id});
    TagFields f;
    f.title = QString(250, QLatin1Char('T'));
    f.artist = QStringLiteral("Artist v1");
    f.year = QStringLiteral("1999");
    f.track = 7;
    f.genre = QStringLiteral("Blues");
    ASSERT_TRUE(writeTagFields(mp3, TagId3v1, f, QStringList(), ReadFirst::Yes));
    const RowTagValues v = updateRowFromTag(db, id, mp3, TagId3v1, media.widths);
    EXPECT_EQ(v.fields.title, QString(30, QLatin1Char('T')));
    EXPECT_EQ(text(id, QStringLiteral("dArtist")), QStringLiteral("Artist v1"));
    EXPECT_EQ(text(id, QStringLiteral("dYear")), QStringLiteral("1999"));
    EXPECT_EQ(text(id, QStringLiteral("dTrack")), QStringLiteral("7"));
    EXPECT_EQ(text(id, QStringLiteral("dGenre")), QStringLiteral("Blues"));
    EXPECT_EQ(text(id, QStringLiteral("dArtistKey")), QStringLiteral("ARTIST V1")); // sorted by the new text at once
    EXPECT_EQ(text(id, QStringLiteral("dGenreKey")), QStringLiteral("BLUES"));
    EXPECT_EQ(text(id, QStringLiteral("dComposer")), QStringLiteral("Composer")); // not an ID3v1 field
    // The text index follows: the new artist is found, the old one no more.
    EXPECT_EQ(idsContaining(db, QStringLiteral("Artist"), QStringLiteral("artist V1")), QList<int>{id});
    EXPECT_TRUE(idsContaining(db, QStringLiteral("Artist"), QStringLiteral("anna berg")).isEmpty());
}

TEST_F(TagWriteTest, ATrackNumberAOneByteTagCannotHoldIsRefusedNotWrapped)
{
    appendId3v1(mp3, "v1 title", "", "", "", "", 5, 255);
    ASSERT_TRUE(tagApe(apeMp3, {QStringLiteral("Track=7")}));
    TagFields f;
    f.title = QStringLiteral("v1 title");
    f.track = 300;
    struct Case {
        const char *what;
        QString path;
        int tagType;
        QStringList fields;
    };
    const Case refused[] = {
        {"ID3v1, the track alone", mp3, TagId3v1, {QStringLiteral("DTRACK")}},
        {"ID3v1, every field", mp3, TagId3v1, {}},
        {"APE, the track alone", monkey, TagApe, {QStringLiteral("DTRACK")}},
    };
    for (const Case &c : refused) {
        QString error;
        EXPECT_FALSE(writeTagFields(c.path, c.tagType, f, c.fields, ReadFirst::Yes, &error)) << c.what;
        EXPECT_EQ(error, QStringLiteral("Track 300 does not fit the %1 tag: it holds track numbers up to 255.")
                             .arg(tagTypeName(c.tagType)))
            << c.what;
    }
    TagFields v1, ape;
    ASSERT_TRUE(readTagFields(mp3, TagId3v1, v1));
    EXPECT_EQ(v1.track, 5); // not 44
    ASSERT_TRUE(readTagFields(monkey, TagApe, ape));
    EXPECT_EQ(ape.track, 0);

    // ID3v2 holds it; the APE tag an MP3 file keeps in step keeps its own track rather than 44.
    ASSERT_TRUE(writeTagFields(apeMp3, TagId3v2, f, QStringLiteral("DTRACK"), ReadFirst::Yes));
    const RunResult m =
        python(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\nfrom mutagen.apev2 import APEv2\n"
                              "sys.stdout.write(str(ID3(sys.argv[1])['TRCK']) + '|' + "
                              "str(APEv2(sys.argv[1])['Track']))"),
               {apeMp3});
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("300|7")) << m.err.constData();
}

// The row of a file this program saved a tag into holds the file's times after the save, so a
// re-read of changed files only does not count it as changed.
TEST_F(TagWriteTest, ASavedFileIsNotChangedForARereadOfChangedFiles)
{
    addLibrary();
    const int id = idOf(mp3);
    TagFields f;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, f));
    f.title = QStringLiteral("Saved here");
    ASSERT_TRUE(writeTagFields(mp3, TagId3v2, f, QStringList(), ReadFirst::Yes));
    updateRowFromTag(db, id, mp3, TagId3v2, media.widths);
    RereadProgress quiet;
    RereadOptions changedOnly;
    changedOnly.changedOnly = true;
    const RereadResult r = rereadTags(db, media, volumes, changedOnly, quiet);
    EXPECT_EQ(r.unchanged, 5);
    EXPECT_EQ(r.reread, 0);
    EXPECT_EQ(text(id, QStringLiteral("dTitle")), QStringLiteral("Saved here"));
}

// The paths name no real files; the rules follow from the extension and the settings.
TEST(TagEditorRules, WhatTheEditorOffersPerFormatAndSetting)
{
    GeneralSettings s = setGeneralDefaults();
    TagEditorRules r = tagEditorRules(QStringLiteral("/a/x.mp3"), s);
    EXPECT_EQ(r.tagTypeCaption, QStringLiteral("ID3V2"));
    EXPECT_FALSE(r.id3v2OnlyReadOnly);
    EXPECT_FALSE(r.importId3v2);
    EXPECT_TRUE(r.importId3v1);
    // Makes ID3v1 the primary tag of MP3 files. The setting stays for the checks below, where WAV
    // still gets ID3v2: it does not reach other formats.
    s.mp3PrimaryTag = 1;
    // The upper-case extension must be taken for the same format.
    r = tagEditorRules(QStringLiteral("/a/x.MP3"), s);
    EXPECT_EQ(r.tagType, TagId3v1);
    EXPECT_TRUE(r.genreFromListOnly);
    EXPECT_TRUE(r.id3v2OnlyReadOnly);
    EXPECT_TRUE(r.copyrightReadOnly);
    // Importing is offered from the other kind of tag, not from the one being edited, so both
    // flags swap with the setting.
    EXPECT_FALSE(r.importId3v1);
    EXPECT_TRUE(r.importId3v2);
    r = tagEditorRules(QStringLiteral("/a/x.ogg"), s);
    EXPECT_EQ(r.tagTypeCaption, QStringLiteral("Ogg tag"));
    EXPECT_TRUE(r.yearReadOnly);
    EXPECT_FALSE(r.importOgg);
    EXPECT_TRUE(r.importId3v2);
    EXPECT_FALSE(r.removeId3v1);
    r = tagEditorRules(QStringLiteral("/a/x.mac"), s);
    EXPECT_EQ(r.tagTypeCaption, QStringLiteral("APE 1.0"));
    EXPECT_FALSE(r.copyrightReadOnly);
    EXPECT_TRUE(r.removeApe);
    r = tagEditorRules(QStringLiteral("/a/x.wav"), s);
    EXPECT_EQ(r.tagType, TagId3v2);
    EXPECT_FALSE(r.removeId3v2);
    // A format without an editable tag still gets rules, with a caption that says so.
    r = tagEditorRules(QStringLiteral("/a/x.flac"), s);
    EXPECT_EQ(r.tagTypeCaption, QStringLiteral("N/A"));
}
