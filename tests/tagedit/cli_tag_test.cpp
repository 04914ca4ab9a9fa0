#include "tageditfixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace kolvane;
using namespace kolvane::test;

// Each cli() call names the same archive file, so a later call sees what the earlier ones stored.
class CliTagTest : public TagEditFixture
{
protected:
    void SetUp() override
    {
        TagEditFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before going on.
        if (IsSkipped())
            return;
        // Programs started later inherit these variables, which keeps their XDG configuration and
        // data lookups inside the test's own folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        archive = tmp.filePath(QStringLiteral("kolvane.db"));
    }

    RunResult cli(const QStringList &args)
    {
        return runProgram(cliPath(), QStringList{QStringLiteral("--archive"), archive} + args);
    }

    // The Title of the row of a file, as kolvane-cli search finds it.
    QString archivedTitle(const QString &file)
    {
        // The search takes the bare file name and matches with Contains, so a name that is part of
        // another would find both rows. Any number of rows other than one gives "?", which differs
        // from every title the tests expect.
        const RunResult r = cli({QStringLiteral("search"), QStringLiteral("Filename"), QStringLiteral("Contains"),
                                 QFileInfo(file).fileName(), QStringLiteral("--json")});
        const QJsonArray rows = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toArray();
        return rows.size() == 1 ? rows.at(0).toObject().value(QStringLiteral("Title")).toString() : QStringLiteral("?");
    }

    QString archive;
};

TEST_F(CliTagTest, TagWritesThePrimaryTagAndUpdatesTheRow)
{
    addLibrary();
    db.close();
    RunResult r = cli({QStringLiteral("tag"), mp3, wav, QStringLiteral("--set"), QStringLiteral("Title=Über Title"),
                       QStringLiteral("--set"), QStringLiteral("track=9")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Files written: 2, failed: 0")) << r.out.constData();
    EXPECT_EQ(archivedTitle(mp3), QStringLiteral("Über Title"));
    EXPECT_EQ(archivedTitle(wav), QStringLiteral("Über Title"));
    // Read by an independent reader.
    const RunResult m = python(QStringLiteral("import sys\nfrom mutagen.mp3 import MP3\nt = MP3(sys.argv[1]).tags\n"
                                              "sys.stdout.write(str(t['TIT2']) + '|' + str(t['TRCK']))"),
                               {mp3});
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("Über Title|9"));

    // A field the primary tag does not hold fails that file only; the others are written.
    r = cli({QStringLiteral("tag"), ogg, monkey, QStringLiteral("--set"), QStringLiteral("Composer=Bach")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Field not supported by current tag (Ogg tag): Composer")) << r.err.constData();
    // Each written file is told with its tag kind named once.
    r = cli({QStringLiteral("tag"), ogg, mp3, QStringLiteral("--set"), QStringLiteral("Title=Named")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains(("Wrote Title (Ogg tag): " + ogg + "; archive row ").toUtf8())) << r.out.constData();
    EXPECT_TRUE(r.out.contains(("Wrote Title (Id3v2 tag): " + mp3 + "; archive row ").toUtf8())) << r.out.constData();
    // Usage errors change nothing.
    EXPECT_EQ(cli({QStringLiteral("tag"), mp3, QStringLiteral("--set"), QStringLiteral("Filename=x")}).exitCode, 2);
    EXPECT_EQ(cli({QStringLiteral("tag"), mp3, QStringLiteral("--set"), QStringLiteral("Track=65536")}).exitCode, 2);
    EXPECT_EQ(cli({QStringLiteral("tag"), tmp.filePath(QStringLiteral("none.mp3")), QStringLiteral("--set"),
                   QStringLiteral("Title=x")})
                  .exitCode,
              1);

    // Removing a tag.
    ASSERT_EQ(cli({QStringLiteral("tag"), mp3, QStringLiteral("--set"), QStringLiteral("Album=A")}).exitCode, 0);
    appendId3v1(mp3, "v1", "", "", "", "", 0, 255);
    r = cli({QStringLiteral("tag"), mp3, QStringLiteral("--remove"), QStringLiteral("id3v1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    TagFields v1;
    EXPECT_FALSE(readTagFields(mp3, TagId3v1, v1));
}

TEST_F(CliTagTest, AMissingPrimaryTagIsWrittenWholeAndATrackAByteTagCannotHoldIsRefused)
{
    addLibrary();
    db.close();
    // The MP3 file with only an APE tag: its new ID3v2 tag takes the APE tag's fields too.
    RunResult r = cli({QStringLiteral("tag"), apeMp3, QStringLiteral("--set"), QStringLiteral("Year=2020")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("No ID3v2 tag yet: the fields come from the APE tag")) << r.out.constData();
    EXPECT_EQ(archivedTitle(apeMp3), QStringLiteral("Only in APE"));
    const RunResult m = python(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
                                              "sys.stdout.write(str(t['TIT2']) + '|' + str(t['TPE1']))"),
                               {apeMp3});
    EXPECT_EQ(QString::fromUtf8(m.out), QStringLiteral("Only in APE|Ape Artist")) << m.err.constData();

    // Track 300: the ID3v2 tag takes it, the APE tag of the Monkey's Audio file is refused it.
    r = cli({QStringLiteral("tag"), mp3, monkey, QStringLiteral("--set"), QStringLiteral("Track=300")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Track 300 does not fit the Ape v1.0 tag: it holds track numbers up to 255."))
        << r.err.constData();
    EXPECT_TRUE(r.out.contains("Files written: 1, failed: 1")) << r.out.constData();
    TagFields v2, ape;
    ASSERT_TRUE(readTagFields(mp3, TagId3v2, v2));
    EXPECT_EQ(v2.track, 300);
    ASSERT_TRUE(readTagFields(monkey, TagApe, ape));
    EXPECT_EQ(ape.track, 0);
}

TEST_F(CliTagTest, RereadReportsAbsentAndUnreadableFilesWithItsExitStatus)
{
    addLibrary();
    db.close();
    // Without a path the command covers the whole archive, and as no file changed since
    // addLibrary, none of the five is read again.
    RunResult r = cli({QStringLiteral("reread"), QStringLiteral("--changed-only")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Rows: 5, re-read: 0, unchanged: 5")) << r.out.constData();
    // This edit bypasses kolvane-cli, so the row keeps the old title until the reread below.
    ASSERT_TRUE(tagId3v2(mp3, {QStringLiteral("TIT2=Changed outside")}));
    r = cli({QStringLiteral("reread"), root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(archivedTitle(mp3), QStringLiteral("Changed outside"));
    // The row still exists while its file no longer parses, which must give status 1 and a message
    // with the full path.
    writeFile(ogg, "not an ogg file at all");
    r = cli({QStringLiteral("reread"), ogg});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QByteArray(QByteArray("Couldn't read file: ") + ogg.toUtf8()))) << r.out.constData();
}

namespace {

// Digests stand in for the contents, so no round has to hold every file in memory twice. An
// unreadable file fails the test in readFile and hashes like an empty one.
QByteArray sha(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

// Files under the names of temporary files ("name~", "name~1", ...) other than `kept`.
QStringList leftovers(const QString &folder, const QMap<QString, QByteArray> &kept = {})
{
    static const QRegularExpression temporary(QStringLiteral("~[0-9]*$"));
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(temporary) && !kept.contains(f))
            found.append(f);
    }
    return found;
}

} // namespace

// kolvane-cli tag is killed at random points while it writes tags into files of every format;
// after each kill the next start undoes what was cut short. Every file is always byte for byte its
// old or its new self, and no temporary file remains. Backups of the user's under the temporary
// names beside the files ("name~", and for one file "name~1" as well) survive every kill and start.
TEST_F(CliTagTest, KilledWritesLeaveEveryFileOldOrNew)
{
    const QStringList files{mp3, apeMp3, ogg, wav, monkey};
    QMap<QString, QByteArray> backups;
    for (const QString &f : files)
        backups.insert(f + QLatin1Char('~'), "backup of " + QFile::encodeName(f));
    backups.insert(ogg + QStringLiteral("~1"), "older backup");
    for (auto it = backups.cbegin(); it != backups.cend(); ++it)
        writeFile(it.key(), it.value());
    const QString refDir = tmp.filePath(QStringLiteral("reference"));
    QDir().mkpath(refDir);
    QRandomGenerator random(20261214);
    int kills = 0;
    for (int round = 0; kills < 200; ++round) {
        ASSERT_LT(round, 2000) << "the writer kept finishing before it was killed";
        // Short and long values: writes in place and rebuilds of the file.
        const QString value = round % 3 == 2 ? QStringLiteral("Long %1 ").arg(round).repeated(200)
                                             : QStringLiteral("Round %1").arg(round);
        const QStringList set{QStringLiteral("--set"), QStringLiteral("Title=") + value, QStringLiteral("--set"),
                              QStringLiteral("Artist=A%1").arg(round)};
        // What an uninterrupted run makes of the files.
        QStringList refs;
        for (const QString &f : files) {
            const QString ref = refDir + QLatin1Char('/') + QFileInfo(f).fileName();
            QFile::remove(ref);
            ASSERT_TRUE(QFile::copy(f, ref));
            refs.append(ref);
        }
        QElapsedTimer clock;
        clock.start();
        const RunResult done = runProgram(cliPath(),
                                          QStringList{QStringLiteral("--archive"),
                                                      tmp.filePath(QStringLiteral("ref.db")), QStringLiteral("tag")}
                                              + refs + set);
        ASSERT_EQ(done.exitCode, 0) << done.err.constData();
        const qint64 took = clock.elapsed();
        QList<QByteArray> before, after;
        for (int i = 0; i < files.size(); ++i) {
            before.append(sha(files[i]));
            after.append(sha(refs[i]));
        }

        QProcess writer;
        writer.start(cliPath(), QStringList{QStringLiteral("--archive"), archive, QStringLiteral("tag")} + files + set);
        ASSERT_TRUE(writer.waitForStarted());
        QThread::usleep(quint64(random.bounded(qint64(took) * 1000 + 1)));
        if (writer.state() != QProcess::NotRunning) {
            ::kill(pid_t(writer.processId()), SIGKILL);
            ++kills;
        }
        writer.waitForFinished();
        // The next start of kolvane-cli undoes the write that was cut short.
        const RunResult next = cli({QStringLiteral("info")});
        ASSERT_EQ(next.exitCode, 0) << next.err.constData();
        for (int i = 0; i < files.size(); ++i) {
            const QByteArray now = sha(files[i]);
            if (!(now == before[i] || now == after[i]) && qEnvironmentVariableIsSet("KOLVANE_KEEP_FAILED")) {
                QFile::copy(files[i], QStringLiteral("/tmp/killdbg.now"));
                QFile::copy(refs[i], QStringLiteral("/tmp/killdbg.new"));
                writeFile(QStringLiteral("/tmp/killdbg.err"), next.err + "\n---\n" + writer.readAllStandardError()
                                                                  + "\n---\n" + writer.readAllStandardOutput());
            }
            ASSERT_TRUE(now == before[i] || now == after[i])
                << files[i].toStdString() << " is neither its old nor its new self after round " << round;
        }
        ASSERT_EQ(leftovers(root, backups).join(QLatin1Char(' ')).toStdString(), std::string()) << next.err.constData();
        for (auto it = backups.cbegin(); it != backups.cend(); ++it)
            ASSERT_EQ(readFile(it.key()), it.value()) << it.key().toStdString() << " after round " << round;
    }
}

// A disk that fills and a filesystem that is read-only: the write fails with a message and a
// non-zero exit status, the original is untouched. Both need a private mount namespace.
TEST_F(CliTagTest, FullDiskAndReadOnlyFilesystemLeaveTheOriginal)
{
    // The probe also fails when unshare is not installed, since runProgram then returns -1.
    if (runProgram(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs CAP_SYS_ADMIN)";
    const QString small = tmp.filePath(QStringLiteral("small"));
    QDir().mkpath(small);
    const QString big = tmp.filePath(QStringLiteral("big.mp3"));
    ASSERT_TRUE(makeMp3(big, {QStringLiteral("-b"), QStringLiteral("320")})); // 1 s: about 40 kB
    QByteArray audio = readFile(big);
    // Make the file about 600 kB: a tmpfs of 1 MB holds it once, not twice.
    QByteArray frames = audio;
    // Whole copies are appended until the size is reached: at 40 kB each, 15 copies are still
    // short of 614400 bytes and the 16th ends the loop at 640 kB.
    while (audio.size() < 600 * 1024)
        audio += frames;
    writeFile(big, audio);
    const QByteArray original = readFile(big);
    // $1 is the mount folder, $2 the big file, $3 kolvane-cli and $4 the prefix for results, which
    // also names the archive and lies outside the tmpfs. With set -e a failed mount or copy ends
    // the script, while "|| status=$?" lets the expected failures of kolvane-cli pass and records
    // them. The 5000-character title is meant to force a rebuild, for which a second copy does not
    // fit.
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=1m tmpfs \"$1\"\n"
        "cp \"$2\" \"$1/x.mp3\"\n"
        "status=0; \"$3\" --archive \"$4\" tag \"$1/x.mp3\" --set \"Title=$(head -c 5000 /dev/zero | tr '\\0' t)\" "
        "  > \"$4.full.out\" 2>&1 || status=$?\n"
        "echo $status > \"$4.full.status\"\n"
        "cp \"$1/x.mp3\" \"$4.full.mp3\"; ls -a \"$1\" > \"$4.full.ls\"\n"
        "mount -o remount,ro \"$1\"\n"
        "status=0; \"$3\" --archive \"$4\" tag \"$1/x.mp3\" --set Title=short > \"$4.ro.out\" 2>&1 || status=$?\n"
        "echo $status > \"$4.ro.status\"\n"
        "cp \"$1/x.mp3\" \"$4.ro.mp3\"\n");
    const QString base = tmp.filePath(QStringLiteral("run"));
    // Private propagation keeps the mount out of the rest of the system, and it vanishes with the
    // namespace, so nothing is unmounted and the script copies its results out first. The second
    // "sh" only fills $0.
    const RunResult r = runProgram(QStringLiteral("unshare"),
                                   {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                    QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), small,
                                    big, cliPath(), base});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(readFile(base + QStringLiteral(".full.status")).trimmed(), "1");
    EXPECT_TRUE(readFile(base + QStringLiteral(".full.out")).contains("Couldn't write to file"))
        << readFile(base + QStringLiteral(".full.out")).constData();
    EXPECT_EQ(readFile(base + QStringLiteral(".full.mp3")), original);
    // The listing was made with ls -a, so a hidden temporary file would show up too.
    EXPECT_FALSE(readFile(base + QStringLiteral(".full.ls")).contains("~"));
    EXPECT_EQ(readFile(base + QStringLiteral(".ro.status")).trimmed(), "1");
    EXPECT_TRUE(readFile(base + QStringLiteral(".ro.out")).contains("Couldn't write to file"))
        << readFile(base + QStringLiteral(".ro.out")).constData();
    EXPECT_EQ(readFile(base + QStringLiteral(".ro.mp3")), original);
}

// Where a file cannot be made without a name (here: no /proc to give it one through), the rebuild
// takes the first free temporary name exclusively: backups of the user's under those names stay.
TEST_F(CliTagTest, WithoutUnnamedFilesRebuildsStillLeaveTheUsersBackups)
{
    if (runProgram(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs CAP_SYS_ADMIN)";
    const QMap<QString, QByteArray> backups{{mp3 + QLatin1Char('~'), "mp3 backup"},
                                            {ogg + QLatin1Char('~'), "ogg backup"},
                                            {ogg + QStringLiteral("~1"), "older ogg backup"}};
    for (auto it = backups.cbegin(); it != backups.cend(); ++it)
        writeFile(it.key(), it.value());
    const QString title = QStringLiteral("Rebuilt ").repeated(700);
    const RunResult r = runProgram(QStringLiteral("unshare"),
                                   {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                    QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("mount -t tmpfs none /proc && exec \"$@\""), QStringLiteral("sh"),
                                    cliPath(), QStringLiteral("--archive"), archive, QStringLiteral("tag"), mp3, ogg,
                                    QStringLiteral("--set"), QStringLiteral("Title=") + title});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    for (const QString &f : {mp3, ogg}) {
        TagFields fields;
        ASSERT_TRUE(readTagFields(f, f == mp3 ? TagId3v2 : TagOgg, fields));
        // (Ogg comments are read up to 250 bytes.)
        EXPECT_GE(fields.title.size(), 240) << f.toStdString();
        EXPECT_TRUE(title.startsWith(fields.title)) << f.toStdString();
    }
    for (auto it = backups.cbegin(); it != backups.cend(); ++it)
        EXPECT_EQ(readFile(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(leftovers(root, backups).join(QLatin1Char(' ')).toStdString(), std::string());
}
