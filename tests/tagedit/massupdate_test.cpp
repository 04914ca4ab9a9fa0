/*
 * Checks that setting one column for many rows leaves files and archive in the state the chosen
 * policy promises. The tests fill a small library through the fixture or insert bare rows, run the
 * update over row ids, then compare three things: the returned counts and messages, the archive
 * columns, and the tags in the files. Tags are often read back with Python's mutagen, so a mistake
 * shared by the program's own writer and reader would still show. The database, the media settings
 * and the files are shared within a test, so later updates build on what earlier ones left.
 */
#include "tageditfixture.h"

#include "tagedit/massupdate.h"
#include "tagedit/tageditorrules.h"

using namespace kolvane;
using namespace kolvane::test;

class MassUpdateTest : public TagEditFixture
{
protected:
    // Text columns take `value`; number columns such as dYear and dTrack take `number`, and their
    // callers pass an empty text. Rows are loaded from the archive and settings read at each call,
    // so a second update in the same test sees the first one's rows and any setting changed in
    // between.
    MassUpdateResult update(const QList<int> &ids, const QString &column, const QString &value, MassUpdatePolicy policy,
                            int number = 0)
    {
        MassUpdateRequest request;
        request.column = column;
        request.text = value;
        request.number = number;
        request.policy = policy;
        return runMassUpdate(db, loadRowsById(db, ids), request, media.settings, volumes, media.widths);
    }
};

TEST_F(MassUpdateTest, OneFieldIntoEveryFileAndRowWithTheTextCutOnlyInTheArchive)
{
    addLibrary();
    const QList<int> ids{idOf(mp3), idOf(apeMp3), idOf(ogg), idOf(wav), idOf(monkey)};
    // 8 + 300 = 308 characters, to exceed the archive's column width; the apostrophe must also
    // come through the SQL unchanged.
    const QString longArtist = QStringLiteral("O'Brien ") + QString(300, QLatin1Char('x'));
    const MassUpdateResult r = update(ids, QStringLiteral("dArtist"), longArtist, MassUpdatePolicy::KeepInSync);
    EXPECT_EQ(r.written, 5) << r.reasons.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.archived, 5);
    EXPECT_TRUE(r.messages.isEmpty());
    for (const QString &file : {mp3, apeMp3, ogg, wav, monkey}) {
        // The cut is silent: the rows hold a shortened artist although no message was returned
        // above.
        EXPECT_EQ(text(idOf(file), QStringLiteral("dArtist")), longArtist.left(media.widths.artist))
            << file.toStdString();
        // Sorted and looked up by the new text at once.
        EXPECT_EQ(text(idOf(file), QStringLiteral("dArtistKey")), longArtist.left(media.widths.artist).toUpper())
            << file.toStdString();
    }
    // The files hold the whole text, as an independent reader finds it (the MP3 file with only an
    // APE tag gets an ID3v2 tag, and its APE tag the value too).
    const RunResult m = python(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3
from mutagen.apev2 import APEv2
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
mp3, apemp3, ogg, wav, ape = sys.argv[1:]
print(str(ID3(mp3)['TPE1']))
print(str(ID3(apemp3)['TPE1']))
print(str(APEv2(apemp3)['Artist']))
print(OggVorbis(ogg)['artist'][0])
print(str(WAVE(wav).tags['TPE1']))
print(str(APEv2(ape)['Artist']))
)PY"),
                               {mp3, apeMp3, ogg, wav, monkey});
    ASSERT_EQ(m.exitCode, 0) << m.err.constData();
    const QStringList lines = QString::fromUtf8(m.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five files give six lines, because the MP3 file with the APE tag is read once for each of
    // its two tags.
    ASSERT_EQ(lines.size(), 6);
    for (const QString &line : lines)
        EXPECT_EQ(line, longArtist);
    // The MP3 file's other frames kept their values; its APE-only sibling got the value in its APE tag.
    TagFields v2;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, v2));
    EXPECT_EQ(v2.composer, QStringLiteral("Composer"));
    EXPECT_EQ(v2.title, QStringLiteral("One"));
}

TEST_F(MassUpdateTest, FilesWhoseTagCannotTakeTheValueFollowThePolicy)
{
    addLibrary();
    const int oggId = idOf(ogg);
    const int mp3Id = idOf(mp3);
    // Year is not a field of Vorbis comments as the archive reads them.
    MassUpdateResult r = update({oggId}, QStringLiteral("dYear"), QString(), MassUpdatePolicy::KeepInSync, 1984);
    // KeepInSync gives up the row when the file cannot take the field, so archive and file still
    // agree.
    ASSERT_EQ(r.messages, QStringList{QStringLiteral("Field not supported by current tag (Ogg tag): ") + ogg});
    EXPECT_EQ(r.archived, 0);
    // The same refusal under UpdateArchiveAlways is no error: the year goes into the row alone,
    // without a message.
    r = update({oggId}, QStringLiteral("dYear"), QString(), MassUpdatePolicy::UpdateArchiveAlways, 1984);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(text(oggId, QStringLiteral("dYear")), QStringLiteral("1984"));

    // Under ID3v1 as the MP3 primary tag: no composer, and only the genre table's names.
    media.settings.mp3PrimaryTag = 1;
    r = update({mp3Id}, QStringLiteral("dComposer"), QStringLiteral("X"), MassUpdatePolicy::KeepInSync);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Field not supported by current tag (Id3v1): ") + mp3});
    // The field itself exists in ID3v1, so this is refused for its value and reported as a failed
    // write, unlike the composer above, which the tag kind has no place for.
    r = update({mp3Id}, QStringLiteral("dGenre"), QStringLiteral("Not A Genre"), MassUpdatePolicy::KeepInSync);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Couldn't write to file: ") + mp3});
    // Still empty, so the refused genre did not reach the row either.
    EXPECT_EQ(text(mp3Id, QStringLiteral("dGenre")), QString());
    r = update({mp3Id}, QStringLiteral("dGenre"), QStringLiteral("Blues"), MassUpdatePolicy::KeepInSync);
    EXPECT_TRUE(r.messages.isEmpty());
    TagFields v1;
    ASSERT_TRUE(readTagFields(mp3, TagId3v1, v1));
    EXPECT_EQ(v1.genre, QStringLiteral("Blues"));

    // A row whose medium is absent is never written; under KeepInSync it is named by its stored path.
    db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dFormat) values ('/x/away.mp3', "
                           "'DEADBEEF', 2)"));
    const int away = int(db.lastInsertRowId());
    // No file stands behind this row: its serial number belongs to no medium the test provides, so
    // the path in the message can only come from the archive.
    r = update({away}, QStringLiteral("dTitle"), QStringLiteral("T"), MassUpdatePolicy::KeepInSync);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Couldn't write to file: /x/away.mp3")});
    r = update({away}, QStringLiteral("dTitle"), QStringLiteral("T"), MassUpdatePolicy::UpdateArchiveAlways);
    EXPECT_EQ(text(away, QStringLiteral("dTitle")), QStringLiteral("T"));
}

TEST_F(MassUpdateTest, AStopBeforeARowKeepsTheRowsVisitedInSyncWithTheirFiles)
{
    addLibrary();
    const QList<int> ids{idOf(mp3), idOf(ogg), idOf(apeMp3)};
    MassUpdateRequest request;
    request.column = QStringLiteral("dTitle");
    request.text = QStringLiteral("Stopped");
    QList<int> asked;
    // The callback gets the zero-based position in the list before that row is handled, and
    // returning false ends the run. Positions 0 and 1 pass and 2 is refused, so it is asked three
    // times while two files are written.
    const MassUpdateResult r = runMassUpdate(db, loadRowsById(db, ids), request, media.settings, volumes, media.widths,
                                             [&](int row) {
                                                 asked << row;
                                                 return row < 2; // stop before the third file
                                             });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(asked, (QList<int>{0, 1, 2}));
    EXPECT_EQ(r.written, 2);
    // Rows are stored in batches, so a stop must still store the unfinished batch; otherwise these
    // two files would be ahead of their rows.
    EXPECT_EQ(r.archived, 2);
    EXPECT_EQ(text(idOf(mp3), QStringLiteral("dTitle")), QStringLiteral("Stopped"));
    EXPECT_EQ(text(idOf(ogg), QStringLiteral("dTitle")), QStringLiteral("Stopped"));
    EXPECT_NE(text(idOf(apeMp3), QStringLiteral("dTitle")), QStringLiteral("Stopped"));
    const RunResult m = python(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\n"
                                              "from mutagen.oggvorbis import OggVorbis\n"
                                              "print(str(ID3(sys.argv[1])['TIT2']))\n"
                                              "print(OggVorbis(sys.argv[2])['title'][0])\n"
                                              "from mutagen.apev2 import APEv2\n"
                                              "print(str(APEv2(sys.argv[3])['Title']))\n"),
                               {mp3, ogg, apeMp3});
    ASSERT_EQ(m.exitCode, 0) << m.err.constData();
    const QStringList lines = QString::fromUtf8(m.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("Stopped"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Stopped"));
    EXPECT_NE(lines.at(2), QStringLiteral("Stopped")); // never visited
}

TEST_F(MassUpdateTest, AFileWithoutItsPrimaryTagGetsItWholeAndItsRowKeepsEveryValue)
{
    addLibrary();
    // The MP3 file keeps only an ID3v1 tag; its sibling has only an APE tag.
    ASSERT_TRUE(removeTagFromFile(mp3, TagId3v2));
    // The year 2001 is there to be replaced by 2020, while the other values must be carried into
    // the new ID3v2 tag. Track 3 and genre number 17 come back below as "3" and "Rock".
    appendId3v1(mp3, "One", "Anna Berg", "Album v1", "2001", "", 3, 17);
    const QList<int> ids{idOf(mp3), idOf(apeMp3)};
    const MassUpdateResult r = update(ids, QStringLiteral("dYear"), QString(), MassUpdatePolicy::KeepInSync, 2020);
    EXPECT_EQ(r.written, 2) << r.reasons.join(QLatin1Char('\n')).toStdString();

    // An independent reader finds every field in the new ID3v2 tags, and the APE tag took only the year.
    const RunResult m = python(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3
from mutagen.apev2 import APEv2
for path in sys.argv[1:]:
    t = ID3(path)
    print('|'.join(str(t[k]) if k in t else '-' for k in ('TIT2', 'TPE1', 'TALB', 'TRCK')) + '|'
          + (t['TCON'].genres[0] if 'TCON' in t else '-') + '|' + str(t['TDRC']))
a = APEv2(sys.argv[2])
print(str(a['Title']) + '|' + str(a['Year']))
)PY"),
                               {mp3, apeMp3});
    ASSERT_EQ(m.exitCode, 0) << m.err.constData();
    // A dash marks a frame the tag lacks: the APE tag had no album, track or genre to hand over,
    // and none is invented. The third line is the APE tag itself, with its old title and the new
    // year.
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("One|Anna Berg|Album v1|3|Rock|2020\n"
                                                       "Only in APE|Ape Artist|-|-|-|2020\n"
                                                       "Only in APE|2020\n"));
    // Reading the files again (as a re-read does) keeps what the rows showed.
    const QList<ArchiveRow> rows = loadRowsById(db, ids);
    // The loop below pairs rows with files by position, so it relies on the rows coming back in
    // the order of `ids`.
    ASSERT_EQ(rows.size(), 2);
    const QStringList titles{QStringLiteral("One"), QStringLiteral("Only in APE")};
    for (int i = 0; i < 2; ++i) {
        ArchiveRow row = rows[i];
        ASSERT_TRUE(readFileIntoRow(i == 0 ? mp3 : apeMp3, media, row));
        EXPECT_EQ(row.title, titles[i]);
        EXPECT_EQ(row.year, 2020);
    }
}

TEST_F(MassUpdateTest, ATrackAOneByteTagCannotHoldIsRefusedUnderEitherPolicy)
{
    addLibrary();
    const int mp3Id = idOf(mp3);
    const int monkeyId = idOf(monkey);
    const QString limit = QStringLiteral("Track 300 does not fit the Ape v1.0 tag: it holds track numbers up to 255.");
    // The second pass finds 300 already in the MP3 file and still expects it to count as written.
    for (const MassUpdatePolicy policy : {MassUpdatePolicy::KeepInSync, MassUpdatePolicy::UpdateArchiveAlways}) {
        const MassUpdateResult r = update({mp3Id, monkeyId}, QStringLiteral("dTrack"), QString(), policy, 300);
        EXPECT_EQ(r.written, 1); // the ID3v2 tag holds it
        EXPECT_EQ(r.notWritten, 1);
        // Unlike a field the tag lacks, a number that does not fit is reported under both
        // policies, even where the archive takes it.
        EXPECT_EQ(r.messages, QStringList{QStringLiteral("Couldn't write to file: ") + monkey});
        EXPECT_EQ(r.reasons, QStringList{limit});
        TagFields ape;
        ASSERT_TRUE(readTagFields(monkey, TagApe, ape));
        // Cut to one byte, 300 would become 300 - 256 = 44; 0 shows that the tag was left as it
        // was.
        EXPECT_EQ(ape.track, 0); // not 44
        // Kept in sync the row stays; "Always update database" stores the number.
        EXPECT_EQ(text(monkeyId, QStringLiteral("dTrack")),
                  policy == MassUpdatePolicy::KeepInSync ? QStringLiteral("0") : QStringLiteral("300"));
    }
    TagFields v2;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, v2));
    EXPECT_EQ(v2.track, 300);
}

TEST_F(MassUpdateTest, RowsAreUpdatedFiftyIdsAStatementAndOnlyOfferedColumnsAreTaken)
{
    QList<int> ids;
    for (int i = 0; i < 120; ++i) {
        db.exec(QStringLiteral("insert into maindata (dPath, dDriveSerialNumber, dFormat) values ('/a/%1.mp3', "
                               "'DEADBEEF', 2)")
                    .arg(i));
        ids.append(int(db.lastInsertRowId()));
    }
    // The column name is matched without regard to case. These rows have no files, so the policy
    // must be the one that updates the archive anyway.
    MassUpdateResult r = update(ids, QStringLiteral("DALBUM"), QStringLiteral("It's"),
                                MassUpdatePolicy::UpdateArchiveAlways);
    // 120 ids at fifty a statement make 50 + 50 + 20, so three statements.
    EXPECT_EQ(r.statements, 3);
    EXPECT_EQ(r.archived, 120);
    // The doubled quote is SQL's way to write one apostrophe, so this counts rows holding exactly
    // "It's".
    Statement q(db, QStringLiteral("select count(*) from maindata where dAlbum = 'It''s'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), 120);

    // dPath is a real column of the table but not one offered for mass update, so the request ends
    // with one message and no row changed.
    r = update(ids, QStringLiteral("dPath"), QStringLiteral("/etc/passwd"), MassUpdatePolicy::UpdateArchiveAlways);
    EXPECT_EQ(r.archived, 0);
    EXPECT_EQ(r.messages.size(), 1);
    // A column name cannot be a bound parameter, so it has to match an offered name as a whole;
    // beginning with one, as here, is not enough.
    r = update(ids, QStringLiteral("dAlbum = 'x', dPath"), QStringLiteral("x"), MassUpdatePolicy::UpdateArchiveAlways);
    EXPECT_EQ(r.archived, 0);
}
