// The reachable computers: the start-up ping of the archive's computers, computers learned while
// it runs, mounted shares, and the archive check that needs the answers.
#include "archive/recordaccess.h"
#include "browse/browsewindow.h"
#include "commands/mediamonitor.h"
#include "commands/viewcommands.h"
#include "lists/resultlist.h"
#include "lists/resultlistmodel.h"
#include "maintenance/checkarchivedialog.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

using namespace kolvane;
using namespace kolvane::gui;

namespace {

const QColor kAbsentColour(255, 215, 215);
const QColor kPresentColour(232, 255, 232);

QString joined(QStringList names)
{
    names.sort(Qt::CaseInsensitive);
    return names.join(QLatin1Char(','));
}

// Pumps events until the condition holds or a generous deadline passes.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A ping that answers only when the test lets it, with the computers given.
class HeldPing
{
public:
    explicit HeldPing(QStringList answer) : m_answer(std::move(answer)), m_released(m_release.get_future().share()) {}
    ~HeldPing() { release(); }
    std::function<QStringList(const QStringList &, int)> function()
    {
        return [released = m_released, answer = m_answer](const QStringList &, int) {
            released.wait_for(std::chrono::seconds(20));
            return answer;
        };
    }
    void release()
    {
        std::call_once(m_once, [this] { m_release.set_value(); });
    }

private:
    QStringList m_answer;
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::once_flag m_once;
};

class MediaMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::BROWSE_WINDOW_STARTUP, 0);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        kolvane::test::ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    // A row archived from a share of a network computer.
    static void addNetworkRow(MainWindow &w, const QString &computer)
    {
        ArchiveRow rec;
        rec.artist = QStringLiteral("Shared");
        rec.path = QStringLiteral("//%1/music/a.mp3").arg(computer);
        rec.diskId = QStringLiteral("//") + computer;
        appendRow(w.connection(), rec);
    }

    static MediaMonitor &monitor(MainWindow &w) { return *w.views()->mediaMonitor(); }

    static void pingAndWait(MainWindow &w)
    {
        monitor(w).pingArchivedComputers(1000);
        ASSERT_TRUE(waitFor([&] { return !monitor(w).pingRunning(); }));
    }

    QTemporaryDir dir;
};

} // namespace

// The archive check opened while the ping runs waits for its answers: it never sees every network
// row as a row of an unreachable computer (and offers to delete them).
TEST_F(MediaMonitorTest, TheCheckOpenedWhileThePingRunsSeesItsAnswers)
{
    auto w = start();
    addNetworkRow(*w, QStringLiteral("NAS"));
    HeldPing ping({QStringLiteral("NAS")});
    monitor(*w).pingComputers = ping.function();
    monitor(*w).pingArchivedComputers(1000);
    ASSERT_TRUE(monitor(*w).pingRunning());

    // The check's window: what the reachable computers were when it came up, then closed.
    bool opened = false;
    QStringList reachableWhenOpened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<CheckArchiveDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            reachableWhenOpened = w->views()->media().reachableComputers();
            dialog->reject();
        }
    });
    watch.start(10);
    auto *check = w->findChild<QAction *>(QStringLiteral("CheckArchiveAction"));
    ASSERT_NE(check, nullptr);
    check->trigger();
    ping.release();
    ASSERT_TRUE(waitFor([&] { return opened; }));
    EXPECT_EQ(joined(reachableWhenOpened), QStringLiteral("NAS"));
    w->close();
}

// What waits for the computers: run at once when no check runs; otherwise once the running check
// ended, and a ping that never ran is started first.
TEST_F(MediaMonitorTest, WaitingForTheComputersRunsAPingThatNeverRan)
{
    auto w = start();
    addNetworkRow(*w, QStringLiteral("NAS"));
    MediaMonitor fresh(*w, nullptr); // never asked to ping
    HeldPing ping({QStringLiteral("NAS")});
    fresh.pingComputers = ping.function();
    QObject context;
    QStringList known;
    bool ran = false;
    fresh.whenComputersKnown(&context, [&] {
        ran = true;
        known = fresh.media().reachableComputers();
    });
    EXPECT_TRUE(fresh.pingRunning());
    EXPECT_FALSE(ran);
    ping.release();
    ASSERT_TRUE(waitFor([&] { return ran; }));
    EXPECT_EQ(joined(known), QStringLiteral("NAS"));

    ran = false;
    fresh.whenComputersKnown(&context, [&] { ran = true; });
    EXPECT_TRUE(ran); // nothing runs: at once
    w->close();
}

// The reachable computers only grow: a computer that files were added from while the ping ran,
// and one a ping found, stay when a ping ends that does not name them.
TEST_F(MediaMonitorTest, ComputersFoundMeanwhileOrEarlierStayWhenAPingEnds)
{
    auto w = start();
    addNetworkRow(*w, QStringLiteral("NAS"));
    addNetworkRow(*w, QStringLiteral("ADDED"));
    {
        HeldPing ping({QStringLiteral("NAS")});
        monitor(*w).pingComputers = ping.function();
        monitor(*w).pingArchivedComputers(1000);
        w->views()->media().addComputer(QStringLiteral("//ADDED")); // adding a file from it
        ping.release();
        ASSERT_TRUE(waitFor([&] { return !monitor(*w).pingRunning(); }));
    }
    const QString both = QStringLiteral("ADDED,NAS");
    EXPECT_EQ(joined(w->views()->media().reachableComputers()), both);
    EXPECT_EQ(joined(w->reachableComputers()), both);

    // A later ping that finds neither.
    monitor(*w).pingComputers = [](const QStringList &, int) { return QStringList(); };
    pingAndWait(*w);
    EXPECT_EQ(joined(w->views()->media().reachableComputers()), both);
    EXPECT_EQ(joined(w->reachableComputers()), both);
    w->close();
}

// A computer that ignores the ping but whose share is mounted and readable counts as reachable,
// without a ping; a share whose folder cannot be read does not.
TEST_F(MediaMonitorTest, AComputerWithAReadableMountedShareIsReachableWithoutAPing)
{
    QTemporaryDir mount;
    struct Case {
        const char *name;
        QString mountPoint;
        bool reachable;
    };
    const Case cases[] = {
        {"readable share", mount.path(), true},
        {"share folder gone", mount.filePath(QStringLiteral("gone")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir archive;
        SettingsStore(settingsFile()).writeRegString(keys::ARCHIVE_FOLDER, archive.path());
        auto w = start();
        addNetworkRow(*w, QStringLiteral("NAS"));
        w->views()->media().setVolumes({{QStringLiteral("//NAS"), QStringLiteral("//NAS/music"), c.mountPoint}});
        BrowseWindow *browse = w->views()->openBrowseWindow();
        browse->topLevelCombo()->setCurrentIndex(3);
        ResultListModel *m = browse->resultList()->model();
        ASSERT_EQ(m->rowCount(), 1);

        QStringList pinged;
        std::mutex pingedMutex;
        monitor(*w).pingComputers = [&](const QStringList &ids, int) {
            std::lock_guard lock(pingedMutex);
            pinged += ids;
            return QStringList(); // the computer ignores ICMP
        };
        pingAndWait(*w);
        EXPECT_EQ(w->views()->media().findComputer(QStringLiteral("NAS")) >= 0, c.reachable);
        EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(),
                  c.reachable ? kPresentColour : kAbsentColour);
        std::lock_guard lock(pingedMutex);
        EXPECT_EQ(pinged.isEmpty(), c.reachable);
        w->close();
    }
}
