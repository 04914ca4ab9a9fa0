#include "../fileops/fileopsfixture.h"
#include "../media/mediatools.h"

#include "maintenance/audiopayload.h"
#include "maintenance/duplicatefinder.h"
#include "media/filerowreader.h"
#include "volumes/filelocation.h"

using namespace kolvane;
using namespace kolvane::test;

namespace {

RowLocator locatorOf(const Library &lib)
{
    const MountedVolumes mounted = mountedVolumesOf(lib.drives);
    return [mounted](const QString &diskId, const QString &label, const QString &stored) {
        return locateArchivedFile(mounted, {}, diskId, label, stored);
    };
}

// A row for the file with the stream values adding it gives (a file that holds no valid stream
// keeps none).
int addFile(Library &lib, const QString &path, const QString &title)
{
    const PathMedium m = mediumOfPath(lib.drives, path);
    ArchiveRow r = tagged(QStringLiteral("Artist"), title);
    readFileIntoRow(path, MediaRowContext{}, r);
    r.path = m.storedPath;
    r.diskId = m.diskId;
    r.driveLabel = m.label;
    r.driveTypeNo = m.typeCode;
    return appendRow(lib.db, r);
}

int addRow(Library &lib, const ArchiveRow &fields, const QString &diskId = QStringLiteral("DEADBEEF"))
{
    static int n = 0;
    ArchiveRow r = fields;
    r.path = QStringLiteral("/row%1.mp3").arg(++n);
    r.diskId = diskId;
    r.driveTypeNo = DriveTypeRemovable;
    return appendRow(lib.db, r);
}

} // namespace

// A constant-bit-rate stream with an Info header (lame's default) and one without (lame -t): the
// second gets its length and frame count from the bytes between the tags, which the tags at the
// end must not change.
class SamePayload : public ::testing::TestWithParam<const char *>
{
};

TEST_P(SamePayload, OtherTagsMakeOneGroupAndOnlySameSizeFilesAreRead)
{
    if (!haveMediaTools())
        GTEST_SKIP() << "lame, sox, oggenc or python3-mutagen missing";
    QStringList lameArgs{QStringLiteral("-b"), QStringLiteral("128")};
    if (*GetParam())
        lameArgs << QString::fromLatin1(GetParam());
    Library lib;
    const QString a = lib.root + QStringLiteral("/a.mp3");
    ASSERT_TRUE(makeMp3(a, lameArgs));
    const QByteArray audio = readFile(a);
    // b: the same recording with an ID3v2 tag in front and an ID3v1 tag at the end.
    const QString b = lib.root + QStringLiteral("/b.mp3");
    writeFile(b, audio);
    ASSERT_TRUE(tagId3v2(b, {QStringLiteral("TIT2=Another title"), QStringLiteral("TPE1=Someone")}));
    appendId3v1(b, "Another title", "Someone", "", "2001", "", 3, 1);
    // c: the same recording with an APE tag (with its header) before an ID3v1 tag.
    const QString c = lib.root + QStringLiteral("/c.mp3");
    writeFile(c, audio);
    ASSERT_TRUE(tagApe(c, {QStringLiteral("Title=Third"), QStringLiteral("Artist=Band")}));
    appendId3v1(c, "C", "C", "", "", "", 1, 1);
    // f: an ID3v1 tag, then an APE tag behind it (as some writers leave it).
    const QString f = lib.root + QStringLiteral("/f.mp3");
    writeFile(f, audio);
    appendId3v1(f, "F", "F", "", "", "", 1, 1);
    ASSERT_TRUE(tagApe(f, {QStringLiteral("Title=Sixth")}));
    // d: the same length of audio with one byte changed: read, never grouped.
    QByteArray changed = audio;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
    const QString d = lib.root + QStringLiteral("/d.mp3");
    writeFile(d, changed);
    // tiny: a piece of a's audio, contained in every copy: never grouped, never read.
    const QString tiny = lib.root + QStringLiteral("/tiny.mp3");
    writeFile(tiny, audio.mid(2000, 3000));
    // e: another recording.
    const QString e = lib.root + QStringLiteral("/e.mp3");
    lameArgs[1] = QStringLiteral("96");
    ASSERT_TRUE(makeMp3(e, lameArgs));

    for (const QString &copy : {b, c, f}) {
        const std::optional<AudioPayload> p = findAudioPayload(copy);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->size, audio.size()) << copy.toStdString();
        EXPECT_EQ(readFile(copy).mid(p->offset, p->size), audio) << copy.toStdString();
    }

    const int ia = addFile(lib, a, QStringLiteral("A"));
    const int ib = addFile(lib, b, QStringLiteral("B"));
    const int ic = addFile(lib, c, QStringLiteral("C"));
    addFile(lib, d, QStringLiteral("D"));
    addFile(lib, tiny, QStringLiteral("Tiny"));
    addFile(lib, e, QStringLiteral("E"));
    const int iF = addFile(lib, f, QStringLiteral("F"));
    // A copy on a medium that is not here: left out and counted.
    addRow(lib, tagged(QStringLiteral("Artist"), QStringLiteral("A")));

    // The copies' rows read the same stream, whatever their tags.
    Statement streams(lib.db, QStringLiteral("SELECT count(DISTINCT dLength || ' ' || dMPEGFrames), min(dLength) "
                                             "FROM maindata WHERE id IN (?1, ?2, ?3, ?4)"));
    streams.bind(1, ia);
    streams.bind(2, ib);
    streams.bind(3, ic);
    streams.bind(4, iF);
    ASSERT_TRUE(streams.next());
    EXPECT_EQ(streams.toInt(0), 1);
    EXPECT_GT(streams.toDouble(1), 0.0);

    MaintenanceProgress quiet;
    const DuplicateGroups found = findDuplicatesByContent(lib.db, locatorOf(lib), quiet);
    EXPECT_EQ(found.groups, (QList<QList<qint32>>{{ia, ib, ic, iF}}));
    EXPECT_EQ(found.absentLeftOut, 1);
    // The other recording's stream differs from every other row's: it is never opened.
    EXPECT_EQ(found.probed, 5);         // a, b, c, d, f
    EXPECT_EQ(found.candidatesRead, 5); // a, b, c, d, f
    EXPECT_EQ(found.bytesRead, 5 * audio.size());
    EXPECT_EQ(found.unreadable, 0);
}

INSTANTIATE_TEST_SUITE_P(DuplicateFinderTest, SamePayload, ::testing::Values("", "-t"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "WithoutInfoHeader" : "WithInfoHeader");
                         });

TEST(DuplicateFinderTest, ContentCancelledWhileCollectingListsNothing)
{
    Library lib;
    class CancelAtOnce : public MaintenanceProgress
    {
    public:
        bool isCancelled() const override { return true; }
    } cancel;
    writeFile(lib.root + QStringLiteral("/x"), QByteArray(5000, 'x'));
    writeFile(lib.root + QStringLiteral("/y"), QByteArray(5000, 'x'));
    const DuplicateGroups found =
        groupByContent({{1, lib.root + QStringLiteral("/x")}, {2, lib.root + QStringLiteral("/y")}}, cancel);
    EXPECT_TRUE(found.cancelled);
    EXPECT_TRUE(found.groups.isEmpty());
    // Not cancelled: equal files, an unreadable one and an empty one.
    writeFile(lib.root + QStringLiteral("/empty1"), {});
    writeFile(lib.root + QStringLiteral("/empty2"), {});
    MaintenanceProgress quiet;
    const DuplicateGroups all = groupByContent({{1, lib.root + QStringLiteral("/x")},
                                                {2, lib.root + QStringLiteral("/nowhere")},
                                                {3, lib.root + QStringLiteral("/empty1")},
                                                {4, lib.root + QStringLiteral("/empty2")},
                                                {5, lib.root + QStringLiteral("/y")}},
                                               quiet);
    EXPECT_EQ(all.groups, (QList<QList<qint32>>{{1, 5}}));
    EXPECT_EQ(all.unreadable, 1);

    // Stream keys: a file whose key no other file has is never opened, files of one key are read
    // only when their payload sizes match, and only equal bytes are grouped.
    writeFile(lib.root + QStringLiteral("/z"), QByteArray(5000, 'z'));
    writeFile(lib.root + QStringLiteral("/w"), QByteArray(4000, 'x'));
    const QString x = lib.root + QStringLiteral("/x"), y = lib.root + QStringLiteral("/y"),
                  z = lib.root + QStringLiteral("/z"), w = lib.root + QStringLiteral("/w");
    const quint64 k1 = 1, k2 = 2, k3 = 3, k4 = 4;
    const DuplicateGroups keyed =
        groupByContent({{1, x, k1}, {2, y, k1}, {3, y, k2}, {4, x, k3}, {5, z, k3}, {6, y, k4}, {7, w, k4}}, quiet);
    EXPECT_EQ(keyed.groups, (QList<QList<qint32>>{{1, 2}}));
    EXPECT_EQ(keyed.probed, 6);         // all but 3
    EXPECT_EQ(keyed.candidatesRead, 4); // 1, 2, 4, 5
}

TEST(DuplicateFinderTest, TagMethodsGroupHostileTextsWithoutRegardToCase)
{
    Library lib;
    struct Case {
        const char *artist;
        const char *title;
        const char *album;
        int track;
        int kilobytes;
    };
    // Rows that belong together share a letter in the title's group comment.
    const Case rows[] = {
        {"Beatles", "Yesterday", "Help", 1, 100},       // 0  \ artist/title
        {"BEATLES", "YESTERDAY", "Help!", 2, 100},      // 1  /
        {"O'Brien", "It's [Live] 100%", "Alb", 3, 200}, // 2  \ quotes, brackets, percent
        {"o'brien", "IT'S [LIVE] 100%", "ALB", 3, 201}, // 3  /
        {"O'Brien", "It's [Live] 100_", "Alb", 3, 202}, // 4  a LIKE pattern would take it in
        {"Café", "Crème", "X", 4, 300},                 // 5  \ beyond ASCII
        {"CAFÉ", "CRÈME", "x", 5, 301},                 // 6  /
        {"Ünique", "Alone", "", 6, 400},                // 7  alone
        {"%", "%", "", 7, 500},                         // 8  \ wildcards as values
        {"%", "%", "", 8, 501},                         // 9  /
        {"[", "]'", "", 9, 600},                        // 10 alone ("[" vs "]'")
    };
    QList<int> id;
    for (const Case &c : rows) {
        ArchiveRow r = tagged(QString::fromUtf8(c.artist), QString::fromUtf8(c.title), QString::fromUtf8(c.album),
                              c.track);
        r.fileSize = c.kilobytes;
        id << addRow(lib, r);
    }
    struct Expect {
        DuplicateFields fields;
        QList<QList<qint32>> groups;
    };
    DuplicateFields titleTrack;
    titleTrack.title = true;
    titleTrack.track = true;
    DuplicateFields sizeOnly = DuplicateFields::of(DuplicateMethod::Size);
    const Expect expectations[] = {
        // Groups ordered by artist descending (upper-cased).
        {DuplicateFields::of(DuplicateMethod::ArtistTitle),
         {{id[2], id[3]}, {id[5], id[6]}, {id[0], id[1]}, {id[8], id[9]}}},
        {DuplicateFields::of(DuplicateMethod::ArtistTitleAlbum), {{id[2], id[3]}, {id[5], id[6]}, {id[8], id[9]}}},
        {titleTrack, {{id[2], id[3]}}},
        {sizeOnly, {{id[0], id[1]}}},
        {DuplicateFields{}, {}},
    };
    for (const Expect &e : expectations) {
        const DuplicateGroups found = findDuplicatesByTags(lib.db, e.fields);
        EXPECT_EQ(found.groups, e.groups)
            << e.fields.artist << e.fields.title << e.fields.album << e.fields.track << e.fields.fileSize;
    }
}

// Untagged files (no artist and no title, null, empty or blank) share their empty tags, not their
// recording: the tag methods never group them, while "Size" still compares their sizes.
TEST(DuplicateFinderTest, UntaggedFilesAreNoOnesDuplicatesByTags)
{
    Library lib;
    struct Case {
        const char *artist; // nullptr: NULL in the archive
        const char *title;
        int kilobytes;
    };
    const Case rows[] = {
        {nullptr, nullptr, 700}, // 0 \ untagged
        {"", "", 700},           // 1  |
        {" ", "", 700},          // 2 /
        {"", "Intro", 800},      // 3 \ the title is known
        {nullptr, "INTRO", 800}, // 4 /
        {"Band", "", 900},       // 5 \ the artist is known
        {"band", nullptr, 900},  // 6 /
    };
    QList<int> id;
    for (const Case &c : rows) {
        ArchiveRow r = tagged(c.artist ? QString::fromUtf8(c.artist) : QString(),
                              c.title ? QString::fromUtf8(c.title) : QString());
        r.fileSize = c.kilobytes;
        id << addRow(lib, r);
    }
    DuplicateFields titleOnly;
    titleOnly.title = true;
    DuplicateFields artistSize;
    artistSize.artist = true;
    artistSize.fileSize = true;
    const struct {
        DuplicateFields fields;
        QList<QList<qint32>> groups;
    } expectations[] = {
        {DuplicateFields::of(DuplicateMethod::ArtistTitle), {{id[5], id[6]}, {id[3], id[4]}}},
        {DuplicateFields::of(DuplicateMethod::ArtistTitleAlbum), {{id[5], id[6]}, {id[3], id[4]}}},
        {titleOnly, {{id[3], id[4]}}},
        {artistSize, {{id[5], id[6]}}},
        {DuplicateFields::of(DuplicateMethod::Size), {{id[0], id[1], id[2]}, {id[3], id[4]}, {id[5], id[6]}}},
    };
    for (const auto &e : expectations) {
        EXPECT_EQ(findDuplicatesByTags(lib.db, e.fields).groups, e.groups)
            << e.fields.artist << e.fields.title << e.fields.album << e.fields.fileSize;
    }
}

namespace {

// Copies of one recording under tags of very different sizes, written by other programs, and a
// recording of the same length and format whose audio differs.
struct Retagged {
    QStringList copies; // the first is the original
    QString other;
};

// Ogg Vorbis: the comment packet grows from a few bytes to 70 kB (over many pages), so the
// audio pages lie elsewhere and carry other sequence numbers and checksums.
bool makeRetaggedOgg(const QString &dir, Retagged &out)
{
    const QString a = dir + QStringLiteral("/a.ogg");
    if (!makeOgg(a, {QStringLiteral("TITLE=A")}))
        return false;
    const QString b = dir + QStringLiteral("/b.ogg");
    const QString c = dir + QStringLiteral("/c.ogg");
    if (!QFile::copy(a, b) || !QFile::copy(a, c))
        return false;
    if (runProgram(QStringLiteral("vorbiscomment"),
                   {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("TITLE=Bee"), QStringLiteral("-t"),
                    QStringLiteral("COMMENT=") + QString(70000, u'x'), b})
            .exitCode
        != 0)
        return false;
    if (python(QStringLiteral("import sys\nfrom mutagen.oggvorbis import OggVorbis\nf = OggVorbis(sys.argv[1])\n"
                              "f.delete()\nf['ARTIST'] = 'Sea'\nf.save()\n"),
               {c})
            .exitCode
        != 0)
        return false;
    const QString wav = dir + QStringLiteral("/other.wav");
    out.other = dir + QStringLiteral("/other.ogg");
    if (runProgram(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                    QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("660")})
                .exitCode
            != 0
        || runProgram(QStringLiteral("oggenc"), {QStringLiteral("--quiet"), QStringLiteral("-q"), QStringLiteral("2"),
                                                 QStringLiteral("-o"), out.other, wav})
                   .exitCode
               != 0)
        return false;
    QFile::remove(wav);
    out.copies = {a, b, c};
    return true;
}

// WAV: an ID3v2 chunk (mutagen) after the data, and a large INFO list before it.
bool makeRetaggedWav(const QString &dir, Retagged &out)
{
    const QString a = dir + QStringLiteral("/a.wav");
    if (!makeWav(a))
        return false;
    const QString b = dir + QStringLiteral("/b.wav");
    const QString c = dir + QStringLiteral("/c.wav");
    if (!QFile::copy(a, b))
        return false;
    if (python(QStringLiteral("import sys\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2, COMM\n"
                              "f = WAVE(sys.argv[1])\nf.add_tags()\nf.tags.add(TIT2(encoding=3, text='Bee'))\n"
                              "f.tags.add(COMM(encoding=3, lang='eng', desc='', text='y' * 5000))\nf.save()\n"),
               {b})
            .exitCode
        != 0)
        return false;
    // c: a LIST/INFO chunk between the format and the data chunk, the RIFF size grown to match.
    const QByteArray audio = readFile(a);
    const qsizetype data = audio.indexOf("data");
    if (data < 0)
        return false;
    const QByteArray name = "INAM" + le32(3001) + QByteArray(3001, 'c') + QByteArray(1, '\0');
    const QByteArray list = "LIST" + le32(quint32(4 + name.size())) + "INFO" + name;
    QByteArray withList = audio.left(data) + list + audio.mid(data);
    withList.replace(4, 4, le32(quint32(withList.size() - 8)));
    writeFile(c, withList);
    // other: one sample changed.
    QByteArray changed = audio;
    changed[data + 8 + 1000] = char(changed[data + 8 + 1000] ^ 0x55);
    out.other = dir + QStringLiteral("/other.wav");
    writeFile(out.other, changed);
    out.copies = {a, b, c};
    return true;
}

} // namespace

class RetaggedCopies : public ::testing::TestWithParam<const char *>
{
};

// The payload of an Ogg Vorbis file is its audio packets, of a WAV file its data chunk: copies that
// differ only in their tags form one group.
TEST_P(RetaggedCopies, FormOneGroup)
{
    if (!haveMediaTools() || !haveProgram(QStringLiteral("vorbiscomment")))
        GTEST_SKIP() << "lame, sox, oggenc, vorbiscomment or python3-mutagen missing";
    Library lib;
    Retagged files;
    const bool ogg = QByteArray(GetParam()) == "ogg";
    ASSERT_TRUE(ogg ? makeRetaggedOgg(lib.root, files) : makeRetaggedWav(lib.root, files));
    const QList<QByteArray> bytes{readFile(files.copies[0]), readFile(files.copies[1]), readFile(files.copies[2])};
    ASSERT_NE(bytes[0].size(), bytes[1].size());
    ASSERT_NE(bytes[0].size(), bytes[2].size());

    QList<qint32> ids;
    for (const QString &path : files.copies)
        ids << addFile(lib, path, QStringLiteral("T"));
    addFile(lib, files.other, QStringLiteral("T"));
    MaintenanceProgress quiet;
    const DuplicateGroups found = findDuplicatesByContent(lib.db, locatorOf(lib), quiet);
    EXPECT_EQ(found.groups, (QList<QList<qint32>>{ids}));
    // The other recording shares the copies' stream; its WAV data has their size too, so it is read
    // (and not grouped); its Vorbis packets have another size, so it is not read.
    EXPECT_EQ(found.probed, 4);
    EXPECT_EQ(found.candidatesRead, ogg ? 3 : 4);
    EXPECT_EQ(found.unreadable, 0);
}

INSTANTIATE_TEST_SUITE_P(DuplicateFinderTest, RetaggedCopies, ::testing::Values("ogg", "wav"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
