// The archive check dialog and the duplicates window over a main window with an archive of its own.
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "commands/viewcommands.h"
#include "lists/mediastate.h"
#include "maintenance/checkprogresswindow.h"
#include "maintenance/duplicateswindow.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

constexpr const char *kDisk = "C0FFEE01";   // mounted at "/" in these tests
constexpr const char *kAbsent = "FEEDBEEF"; // a removable medium never mounted

class MaintenanceWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::CONFIRM_DELETE, 0);
        store.writeRegInt(QStringLiteral("DELETE_TO_TRASH"), 0);
        QDir().mkpath(dir.filePath(QStringLiteral("archive")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.filePath(QStringLiteral("tmp"));
        options.startOnShow = false;
        main = std::make_unique<MainWindow>(options);
        main->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
        main->runStartup();
        main->views()->media().setVolumes({{QString::fromLatin1(kDisk), {}, QStringLiteral("/")}});
    }
    void TearDown() override
    {
        main->closeAllChildWindows();
        main->close();
        main.reset();
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    // A row; its file is written when `content` is given and the disk is the mounted one.
    qint32 addRow(const QString &name, const QString &artist, const QString &title, const QByteArray &content = {},
                  const char *disk = kDisk, int driveType = 3)
    {
        ArchiveRow rec;
        rec.artist = artist;
        rec.title = title;
        rec.format = 2;
        rec.fileSize = 100;
        rec.path = dir.filePath(QStringLiteral("music/") + name);
        rec.diskId = QString::fromLatin1(disk);
        rec.driveTypeNo = driveType;
        if (!content.isEmpty()) {
            QFile f(rec.path);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
        return appendRow(main->connection(), rec);
    }

    bool exists(qint32 id)
    {
        Statement q(main->connection(), QStringLiteral("SELECT 1 FROM maindata WHERE id = ?"));
        q.bind(1, id);
        return q.next();
    }

    QAction *action(const char *name) { return main->findChild<QAction *>(QLatin1String(name)); }

    DuplicatesWindow *duplicatesWindow()
    {
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (auto *w = qobject_cast<DuplicatesWindow *>(sub->widget()))
                return w;
        return nullptr;
    }

    void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;
};

} // namespace

TEST_F(MaintenanceWindowsTest, CheckAsksPerCheckAndNeverCallsAnAbsentMediumsFileMissing)
{
    const qint32 here = addRow(QStringLiteral("here.mp3"), QStringLiteral("A"), QStringLiteral("Here"), "audio");
    const qint32 gone = addRow(QStringLiteral("gone.mp3"), QStringLiteral("A"), QStringLiteral("Gone"));
    const qint32 stick = addRow(QStringLiteral("stick.mp3"), QStringLiteral("A"), QStringLiteral("Stick"), {}, kAbsent,
                                2);
    const qint32 lost = addRow(QStringLiteral("lost.mp3"), QStringLiteral("A"), QStringLiteral("Lost"), {}, "0BADF00D",
                               3);
    // A file behind a link loop cannot be tested: not checked, never missing.
    const QString loop = dir.filePath(QStringLiteral("music/loop"));
    ASSERT_TRUE(QFile::link(loop, loop));
    const qint32 behindLoop = addRow(QStringLiteral("loop/a.mp3"), QStringLiteral("A"), QStringLiteral("Loop"));
    main->settingsStore().writeRegInt(keys::CHECK_INDIVIDUAL_FILES, 1);

    QAction *check = action("CheckArchiveAction");
    ASSERT_TRUE(check);
    // Answers the dialog and its questions by what is up, whatever the progress window does
    // meanwhile: "&Check archive" once, No to the first question, Yes to the second, then close.
    QStringList questions;
    QString resultsText;
    bool checkPressed = false;
    QPointer<QMessageBox> lastBox;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (box == lastBox)
                return;
            lastBox = box;
            questions << box->text();
            QAbstractButton *b = box->button(questions.size() == 1 ? QMessageBox::No : QMessageBox::Yes);
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        auto *dialog = modal ? modal->findChild<QPushButton *>(QStringLiteral("CheckButton")) : nullptr;
        if (!dialog)
            return;
        if (!checkPressed) {
            checkPressed = true;
            QMetaObject::invokeMethod(dialog, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (questions.size() >= 2 && dialog->isEnabled()) {
            answerer.stop();
            if (auto *results = modal->findChild<QPlainTextEdit *>())
                resultsText = results->toPlainText();
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        }
    });
    answerer.start(10);
    check->trigger();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("Delete 1 invalid file references in the database?"));
    EXPECT_EQ(questions[1], QStringLiteral("Delete 1 record in the database?"));
    EXPECT_TRUE(exists(here));
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(stick)); // absent removable medium: unavailable, never missing
    EXPECT_TRUE(exists(lost));  // declined
    EXPECT_TRUE(exists(behindLoop));
    EXPECT_TRUE(resultsText.contains(loop + QStringLiteral("/a.mp3: not checked (Too many levels of symbolic links)")))
        << resultsText.toStdString();
    // The boxes are stored as they were left.
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_INDIVIDUAL_FILES), 1);
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_FIXED_DRIVES), 1);
    EXPECT_EQ(main->settingsStore().readRegInt(keys::CHECK_NETWORK_COMPUTERS), 0);
}

TEST_F(MaintenanceWindowsTest, DuplicatesAreListedInColouredGroupsAndMarkedOnesDeleted)
{
    const qint32 a = addRow(QStringLiteral("a.mp3"), QStringLiteral("Beatles"), QStringLiteral("Yesterday"), "same");
    const qint32 b = addRow(QStringLiteral("b.mp3"), QStringLiteral("BEATLES"), QStringLiteral("YESTERDAY"), "same");
    const qint32 c = addRow(QStringLiteral("c.mp3"), QStringLiteral("Abba"), QStringLiteral("It's 100% [live]"),
                            "other");
    const qint32 d = addRow(QStringLiteral("d.mp3"), QStringLiteral("ABBA"), QStringLiteral("it's 100% [LIVE]"), "x");
    addRow(QStringLiteral("e.mp3"), QStringLiteral("Alone"), QStringLiteral("Alone"), "alone");
    main->settingsStore().writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, 2);

    {
        ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
        action("FindDuplicatesAction")->trigger();
        waitFor([&] { return answers.remaining() == 0 && duplicatesWindow() && duplicatesWindow()->hasSearched(); });
    }
    DuplicatesWindow *w = duplicatesWindow();
    ASSERT_TRUE(w);
    ResultListModel *m = w->resultList()->model();
    ASSERT_EQ(m->rowCount(), 4);
    // Artist descending: Beatles, then Abba.
    QList<qint32> ids;
    QList<int> groups;
    for (const ListEntry &e : m->topLevelEntries()) {
        ids << e.rowId;
        groups << e.group;
    }
    EXPECT_EQ(ids, (QList<qint32>{a, b, c, d}));
    EXPECT_EQ(groups, (QList<int>{1, 1, 2, 2}));
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(m->data(m->index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(202, 228, 255));
    EXPECT_TRUE(w->captionLabel()->text().startsWith(QStringLiteral("2 group(s)")));

    // A second "Find duplicates" brings the same window; content groups only a and b.
    action("FindDuplicatesAction")->trigger();
    EXPECT_EQ(duplicatesWindow(), w);
    {
        ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
        main->settingsStore().writeRegInt(keys::LAST_DUPLACTE_SEARCH_METHOD, 0);
        w->newSearch();
    }
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->topLevelEntries()[0].rowId, a);
    EXPECT_EQ(m->topLevelEntries()[1].rowId, b);

    // Cancelling a later method dialog keeps the list.
    {
        ModalAnswerer answers({{QStringLiteral("&Cancel"), {}}});
        w->newSearch();
    }
    EXPECT_EQ(m->rowCount(), 2);

    // Tick b and delete the marked: b's file and row go, a stays.
    EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(w->markedRows(), QList<int>{1});
    {
        ModalAnswerer answers({{QStringLiteral("&Yes"), {}}});
        w->deleteMarkedAction()->trigger();
        EXPECT_EQ(answers.remaining(), 0);
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("1 file(s)"))) << answers.texts[0].toStdString();
    }
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("music/b.mp3"))));
    EXPECT_EQ(m->rowCount(), 1);
}

TEST_F(MaintenanceWindowsTest, CancellingTheFirstMethodDialogClosesTheWindow)
{
    ModalAnswerer answers({{QStringLiteral("&Cancel"), {}}});
    action("FindDuplicatesAction")->trigger();
    waitFor([&] { return answers.remaining() == 0 && !duplicatesWindow(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(duplicatesWindow(), nullptr);
}

TEST(CheckProgressWindowTest, TimeLeftIsEstimatedWhileComparingOnceWorkIsDone)
{
    const auto shownSeconds = [](const QLabel *value) {
        const QStringList parts = value->text().split(QLatin1Char(':'));
        return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() : -1;
    };
    CheckProgressWindow window;
    QElapsedTimer whole;
    whole.start();
    window.begin(MaintenanceProgress::Stage::ComparingFiles, 1000);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    window.advance(0, 0);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden()) << "no estimate before any work is done";
    EXPECT_TRUE(window.timeLeft()->text().isEmpty());
    QThread::msleep(200);
    window.advance(1, 0); // a thousandth done: 999 times the time so far is left
    const qint64 elapsedMs = whole.elapsed();
    EXPECT_FALSE(window.timeLeftLabel()->isHidden());
    EXPECT_FALSE(window.timeLeft()->isHidden());
    EXPECT_EQ(window.timeLeftLabel()->text(), QStringLiteral("Estimated time left:"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(window.timeLeft()->text()).hasMatch())
        << window.timeLeft()->text().toStdString();
    EXPECT_GE(shownSeconds(window.timeLeft()), 199);
    EXPECT_LE(shownSeconds(window.timeLeft()), elapsedMs * 999 / 1000 + 1);

    // Showing the window again hides the estimate; collecting data never shows one.
    window.begin(MaintenanceProgress::Stage::CollectingData, 10);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    EXPECT_TRUE(window.timeLeft()->isHidden());
    QThread::msleep(40);
    window.advance(5, 0);
    EXPECT_TRUE(window.timeLeftLabel()->isHidden());
    window.end();
}
