/*
 * Runs the main window's whole start-up against archives and settings prepared on disk, and checks
 * what the user is shown and what is left behind. A test first writes the settings and the archive
 * file, then calls start(), which queues the button presses for the modal windows, runs the
 * start-up and checks what must hold after each run, good or failed. The test then reads the
 * answerer's recorded captions and texts, the fixture's list of steps and the window itself.
 * Preparation has to come before start(), because the start-up reads those files while it runs.
 */
#include "archive/archivemaintenance.h"
#include "archive/archiveopen.h"
#include "archive/archiveui.h"
#include "archive/archiveupgrades.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"
#include "commands/viewcommands.h"
#include "lists/messagespanel.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/startupprogresswindow.h"
#include "shell/systemmessagewindow.h"
#include "tagedit/rereaddialog.h"
#include "tags/atomicwrite.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

class StartupTest : public kolvane::test::MainWindowFixture
{
protected:
    // Must run before start(). Tests that leave it out either expect the welcome window or show
    // that a start-up which stops early never reaches it.
    void noWelcome() { ASSERT_TRUE(SettingsStore(settingsFile()).writeRegInt(keys::FIRST_TIME_USAGE, 0)); }

    // Shows a main window and runs its start-up, answering the modal windows with `answers`.
    std::unique_ptr<MainWindow> start(QList<ModalAnswerer::Step> answers)
    {
        auto w = makeWindow();
        // Has to exist before runStartup(): a modal window blocks inside that call, so its answer
        // must already be queued. A second start() in the same test replaces the answerer and its
        // records.
        answerer = std::make_unique<ModalAnswerer>(std::move(answers));
        w->runStartup();
        // Start-up counts as done even when the archive could not be used, so these checks hold
        // for the failure tests too.
        EXPECT_TRUE(w->startupDone());
        EXPECT_FALSE(w->initWindow()->isVisible());
        // A null override cursor means that each busy cursor set during start-up was also
        // restored.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Catches a window that did not come; one too many shows up in the tests' own counts of
        // captions or texts.
        EXPECT_EQ(answerer->remaining(), 0) << "a modal window the test expected did not come";
        return w;
    }

    QStringList comboItems(MainWindow &w)
    {
        auto *combo = w.findChild<QComboBox *>(QStringLiteral("CollectionsCombo"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // QComboBox normally selects the first item put into an empty box, so a filled list
        // without a selection has to be kept that way on purpose.
        EXPECT_EQ(combo->currentIndex(), -1);
        return items;
    }

    // Null until start() has run; a member so that its captions and texts can be read after
    // start() returns.
    std::unique_ptr<ModalAnswerer> answerer;
};

TEST_F(StartupTest, FirstRunCreatesTheArchiveAndShowsNoFiles)
{
    // Neither archive nor settings exist yet. Cancelling the welcome does not stop the start-up:
    // the archive is still created and the steps below still run.
    auto w = start({{QStringLiteral("&Cancel"), QString()}});
    EXPECT_EQ(answerer->captions, QStringList{QStringLiteral("Welcome to Kolvane")});
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 0"));
    EXPECT_EQ(w->fileCount(), 0);
    EXPECT_TRUE(QFile::exists(archivePath()));
    EXPECT_TRUE(w->connection().isOpen());
    EXPECT_EQ(steps,
              QStringList({QStringLiteral("Collecting info about local drives"),
                           QStringLiteral("Checking network connections"), QStringLiteral("Connecting to database")}));
    // Read through a new SettingsStore, so the value must have reached the settings file and not
    // just the window's memory. The bound means more than 512.
    EXPECT_GE(SettingsStore(settingsFile()).readRegInt(keys::INDEX_PAGE_SIZE), 513);
    EXPECT_GT(w->columnWidths().artist, 0);
    EXPECT_FALSE(w->rereadRequestedAtStartup());
    EXPECT_TRUE(comboItems(*w).isEmpty());
    w->close();
}

TEST_F(StartupTest, CountAndCollectionsOfAnExistingArchive)
{
    noWelcome();
    {
        // The inner block closes this connection before the window opens the same archive.
        Connection c;
        SilentArchiveUi ui;
        openArchive(c, {archivePath()}, ui);
        for (int i = 1; i <= 3; ++i)
            appendRow(c, test::sampleRow(i));
        for (const char *name : {"Road trip", "jazz", "Ambient"}) {
            Statement q(c, QStringLiteral("insert into SubColl (dName) values (?)"));
            q.bind(1, QString::fromLatin1(name));
            q.exec();
        }
    }
    auto w = start({});
    EXPECT_TRUE(answerer->captions.isEmpty());
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 3"));
    EXPECT_EQ(comboItems(*w),
              QStringList({QStringLiteral("Ambient"), QStringLiteral("jazz"), QStringLiteral("Road trip")}));
    // Ids follow the insertion order: Road trip 1, jazz 2, Ambient 3. Sorted without regard to
    // case they come out as 3, 2, 1; a plain byte order would put "jazz" last and give 3, 1, 2.
    EXPECT_EQ(w->collectionIds(), QList<int>({3, 2, 1}));
    w->setFileCount(w->fileCount() + 1); // adding files increments the count
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 4"));
    w->close();
}

TEST_F(StartupTest, OlderArchiveIsUpgradedAndTheUserAskedAboutReReading)
{
    noWelcome();
    for (const char *answer : {"&Yes", "&No"}) {
        SCOPED_TRACE(answer);
        // Each pass needs an archive that still lacks the new column; the one upgraded in the
        // "&Yes" pass would raise no question in the "&No" pass.
        QFile::remove(archivePath());
        QDir().mkpath(archiveFolder());
        test::createOldArchive(archivePath(), 200, 8, false, 2);
        const bool yes = QLatin1String(answer) == QLatin1String("&Yes");
        // "Yes" opens the re-read dialog in its start-up mode; it waits for "&Re-Read".
        QList<ModalAnswerer::Step> answers{{QString::fromLatin1(answer), QString()}};
        // Only "&Yes" brings a second modal window, closed here without a run. Queuing this step
        // for "&No" as well would leave it over and fail the check in start().
        if (yes)
            answers.append({QStringLiteral("&Close"), QString()});
        auto w = start(answers);
        // An assertion rather than an expectation, because the lines below index into the recorded
        // lists.
        ASSERT_EQ(answerer->texts.size(), yes ? 2 : 1);
        EXPECT_EQ(answerer->texts[0],
                  QStringLiteral("You need to reread tags to update the \"file date\" field. Do you "
                                 "wish to do this now?"));
        EXPECT_EQ(w->rereadRequestedAtStartup(), yes);
        if (yes) {
            EXPECT_EQ(answerer->captions[1], QStringLiteral("Re-read tags"));
            ASSERT_NE(w->views()->rereadDialog(), nullptr);
            EXPECT_TRUE(w->views()->rereadDialog()->startupMode());
        } else {
            EXPECT_EQ(w->views()->rereadDialog(), nullptr);
        }
        EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 2"));
        // The column is there after either answer: the upgrade does not depend on the user
        // agreeing to re-read.
        EXPECT_TRUE(archiveupgrades::hasMaindataColumn(w->connection(), QStringLiteral("dFileDate")));
        EXPECT_FALSE(w->systemMessageWindow()->isVisible());
        w->close();
    }
}

TEST_F(StartupTest, TheReReadOpenedAtStartupRunsAndReportsWhatItCouldNotRead)
{
    noWelcome();
    QDir().mkpath(archiveFolder());
    test::createOldArchive(archivePath(), 200, 8, false, 2);
    // "&Re-Read" in the dialog start-up opens, "OK" to the box at its end; the dialog is closed
    // once the run has ended.
    QTimer poll;
    RereadDialog *dialog = nullptr;
    bool ended = false;
    QStringList boxes;
    // Fires inside the event loops of the modal windows while start() is blocked. The question box
    // comes before the dialog is known, so it matches neither branch and is left to the answerer;
    // a box seen once the dialog is known belongs to the run and is accepted here.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && dialog) {
            boxes << box->text();
            box->accept();
            return;
        }
        auto *shown = qobject_cast<RereadDialog *>(QApplication::activeModalWidget());
        if (!shown || dialog)
            return;
        // Stored before the run begins, so that a box from the run is recognised and later ticks
        // do not start a second run.
        dialog = shown;
        QObject::connect(dialog, &RereadDialog::runEnded, dialog, [&] {
            ended = true;
            // Closing the dialog ends its modal loop, which lets start() return.
            dialog->close();
        });
        EXPECT_TRUE(dialog->runReread());
    });
    poll.start(10);
    auto w = start({{QStringLiteral("&Yes"), QString()}});
    // The dialog is still read after it was closed, so closing must not delete it.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(ended);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Finished re-reading tags")});
    EXPECT_TRUE(dialog->startupMode());
    EXPECT_FALSE(dialog->isVisible());
    // The old archive's files are on no medium here: each row is named, none is changed.
    EXPECT_EQ(dialog->messages()->text().count(QStringLiteral("File not accessible: ")), 2)
        << dialog->messages()->text().toStdString();
    w->close();
}

TEST_F(StartupTest, TagWritesCutShortAreUndoneAtStartAndWhatCannotBeIsShownInOneBox)
{
    noWelcome();
    // A first complete start creates the archive with its tables, so that the rows below can be
    // inserted directly.
    start({})->close();
    // Left by a killed run: the temporary file of a rebuild, and an in-place write over a file
    // that someone changed since (neither its old nor its new bytes are there).
    const QString temp = dir.filePath(QStringLiteral("song.mp3~"));
    const QString changed = dir.filePath(QStringLiteral("other.mp3"));
    for (const QString &path : {temp, changed}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64, 'x'));
    }
    {
        Connection c;
        c.open(archivePath(), Connection::OpenMode::ReadWrite);
        Statement rebuild(c, QStringLiteral(
                                 "insert into tagwrites (dPath, dTempPath, dTempIdentity) values (?1, ?2, ?3)"));
        rebuild.bind(1, dir.filePath(QStringLiteral("song.mp3")));
        rebuild.bind(2, temp);
        // The identity is taken from the file as written above, so the recorded one matches and
        // start-up may delete the file.
        rebuild.bind(3, QString::fromLatin1(tags::fileIdentity(temp)));
        rebuild.exec();
        // Offset 0 with eight bytes 'a' before and 'b' after, while the file begins with 'x'. Its
        // length of 64 fits both recorded sizes, so only the bytes tell that it was changed.
        Statement inPlace(c, QStringLiteral("insert into tagwrites (dPath, dOffset, dBefore, dAfter, dOldSize, "
                                            "dNewSize) values (?1, 0, ?2, ?3, 64, 64)"));
        inPlace.bind(1, changed);
        inPlace.bind(2, QByteArray(8, 'a'));
        inPlace.bind(3, QByteArray(8, 'b'));
        inPlace.exec();
    }
    // Just one box: the rebuild is undone silently and only the in-place write is reported.
    auto w = start({{QStringLiteral("OK"), QString()}});
    ASSERT_EQ(answerer->texts.size(), 1);
    EXPECT_TRUE(answerer->texts[0].startsWith(QStringLiteral("A tag write to \"") + changed))
        << answerer->texts[0].toStdString();
    EXPECT_FALSE(QFile::exists(temp));
    Statement left(w->connection(), QStringLiteral("select count(*) from tagwrites"));
    ASSERT_TRUE(left.next());
    // The write that could not be undone is dropped from the table as well, so the next start does
    // not report it again.
    EXPECT_EQ(left.toInt(0), 0);
    w->close();
}

// An archive of `rows` rows with the page chosen by `pageQuery` (one page number) overwritten.
void buildDamagedArchive(const QString &path, int rows, const QString &pageQuery)
{
    int pageSize = 0;
    QList<int> pages;
    {
        Connection c;
        SilentArchiveUi ui;
        openArchive(c, {path}, ui);
        // One transaction for all rows; otherwise each of up to 3000 inserts would commit by
        // itself.
        c.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= rows; ++i)
            appendRow(c, test::sampleRow(i));
        c.exec(QStringLiteral("COMMIT"));
        pageSize = archivePageSize(c);
        Statement q(c, pageQuery);
        while (q.next())
            pages << q.toInt(0);
        // Moves the write-ahead log into the main file and empties it. Otherwise SQLite could read
        // a good copy of the page from the log and the damage would go unseen.
        c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // The query must name exactly one page; none or several would make the damage something other
    // than what the test describes.
    ASSERT_EQ(pages.size(), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so with 4096-byte pages page 5 starts at byte 16384.
    f.seek(qint64(pages[0] - 1) * pageSize);
    QByteArray garbage(pageSize, '\0');
    // A fixed pattern, so each run does the same damage: 7, 138, 13 and so on. The first byte, 7,
    // is no valid SQLite b-tree page type (2, 5, 10 or 13), so the page cannot pass as a good one.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xff);
    f.write(garbage);
}

const QString kIndexAdvice = QStringLiteral(
    "The archive's index files are damaged (a crash or a full disk can do that). Kolvane will recreate the "
    "index files.");

TEST_F(StartupTest, DamagedIndexIsReportedRepairedAndStartupGoesOn)
{
    noWelcome();
    // The root page of an index: its content can be rebuilt from the table, so the repair succeeds
    // and all 400 rows are still counted.
    buildDamagedArchive(archivePath(), 400,
                        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'maindata_path_disk'"));
    auto w = start({{QStringLiteral("OK"), QString()}});
    ASSERT_EQ(answerer->texts.size(), 1);
    EXPECT_TRUE(answerer->texts[0].contains(kIndexAdvice)) << answerer->texts[0].toStdString();
    // Start-up went on exactly as after a good first test.
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 400"));
    EXPECT_EQ(steps.size(), 3);
    EXPECT_TRUE(w->isVisible());
    w->close();
}

TEST_F(StartupTest, DamageThatRepairDoesNotMendEndsTheProgram)
{
    // A leaf page of the table itself holds row data that recreating the indexes cannot bring
    // back, hence the second box. LIMIT 1 gives the helper its single page.
    buildDamagedArchive(archivePath(), 3000,
                        QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'maindata' AND "
                                       "pagetype = 'leaf' ORDER BY pageno LIMIT 1"));
    auto w = start({{QStringLiteral("OK"), QString()}, {QStringLiteral("OK"), QString()}});
    ASSERT_EQ(answerer->texts.size(), 2);
    EXPECT_TRUE(answerer->texts[0].contains(kIndexAdvice)) << answerer->texts[0].toStdString();
    EXPECT_EQ(answerer->texts[1], QStringLiteral("There are still errors reported. Try to delete index files manually "
                                                 "(\".adi\" and \".ai\" files and restart Kolvane."));
    EXPECT_FALSE(w->isVisible()); // the main window closed: the program ends
    // The archive is tested before the first step is announced, so a failed repair leaves the list
    // empty.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(w->generalSettings().firstTimeUsage); // no welcome was shown
}

TEST_F(StartupTest, UnusableArchiveFileIsReportedAndTheWindowStaysWithoutData)
{
    QDir().mkpath(archiveFolder());
    test::writeFile(archivePath(), QByteArray("this is not a database, just some text\n").repeated(200));
    // A non-empty history is stored first, so that a window writing back its own empty one on
    // closing would be noticed.
    SearchHistory history;
    history.add(makeSimpleHistoryEntry(QStringLiteral("Title"), QStringLiteral("Contains"), QStringLiteral("love")));
    const QByteArray storedHistory = history.toBytes();
    ASSERT_TRUE(SettingsStore(settingsFile())
                    .writeBinary(keys::SEARCH_HISTORY, storedHistory, QStringLiteral("SEARCH_HISTORY")));
    auto w = start({{QStringLiteral("OK"), QString()}});
    ASSERT_EQ(answerer->texts.size(), 1);
    EXPECT_TRUE(answerer->texts[0].contains(archivePath())) << answerer->texts[0].toStdString();
    EXPECT_TRUE(steps.isEmpty()); // the remaining steps did not run
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 0"));
    // No welcome either: the start-up stopped before it; it comes at the next good start.
    EXPECT_TRUE(w->generalSettings().firstTimeUsage);
    // The stored search history was never read, so closing leaves it alone.
    w->close();
    EXPECT_EQ(SettingsStore(settingsFile()).readBinary(keys::SEARCH_HISTORY), storedHistory);
    // The file was left as it was.
    EXPECT_EQ(test::readFile(archivePath()), QByteArray("this is not a database, just some text\n").repeated(200));
    w->close();
}

// A named pipe in the archive's place is refused at once (opening it would wait for a writer), and
// an archive without write permission is said to be read-only: the window stays without data.
TEST_F(StartupTest, ANamedPipeOrAReadOnlyArchiveIsSaidSoAtStart)
{
    QDir().mkpath(archiveFolder());
    const struct {
        bool pipe;
        const char *says;
    } cases[] = {{true, "is not a regular file (it is a named pipe)"}, {false, "is read-only (the file is read-only)"}};
    for (const auto &c : cases) {
        // Also clears the pipe of the first pass, so that the second can create a regular archive
        // at the same path.
        QFile::remove(archivePath());
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(archivePath()).constData(), 0644), 0);
        } else {
            {
                Connection db;
                SilentArchiveUi ui;
                openArchive(db, {archivePath()}, ui);
            }
            // Reading stays allowed, so the refusal rests on the missing write permission alone.
            QFile::setPermissions(archivePath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
        // The welcome is not switched off, yet one answer is enough: the start-up stops before it
        // gets there.
        auto w = start({{QStringLiteral("OK"), QString()}});
        ASSERT_EQ(answerer->texts.size(), 1);
        EXPECT_TRUE(answerer->texts[0].contains(archivePath())) << answerer->texts[0].toStdString();
        EXPECT_TRUE(answerer->texts[0].contains(QString::fromLatin1(c.says))) << answerer->texts[0].toStdString();
        EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 0"));
        w->close();
    }
}

} // namespace
