// The manual: a page for every help context the program opens, links that resolve, and the help
// window opened by F1, the "&Help" buttons and Help > Contents.
#include "browse/browsewindow.h"
#include "commands/viewcommands.h"
#include "common/confirmdialog.h"
#include "common/helptopics.h"
#include "help/helppages.h"
#include "help/helpwindow.h"
#include "mainwindowfixture.h"
#include "preferences/archivecommands.h"
#include "preferences/preferencesdialog.h"
#include "scriptedmodals.h"
#include "settings/confirmation.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ScriptedModals;

namespace {

QString readText(const QString &path)
{
    // A file that cannot be opened gives an empty string, so a missing page shows up as a failed
    // text check and not as an error here.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Goes to the widget that holds the focus inside `w`, or to `w` itself when there is none. The
// event is sent directly, so the desktop need not have activated the window first.
void pressF1(QWidget *w)
{
    QWidget *target = w->focusWidget() ? w->focusWidget() : w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Empty while no help window exists, so a comparison with a page name fails instead of following a
// null pointer.
QString shownPage()
{
    return HelpWindow::instance() ? HelpWindow::instance()->currentPage() : QString();
}

// Checks the manual in both directions: the contexts lead to files that exist, and the files found
// in the folder are opened by some context and listed in the contents.
TEST(HelpPages, EveryTopicHasItsPageAndEveryLinkResolves)
{
    const QString folder = helpFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QDir dir(folder);
    QSet<QString> pagesOfTopics;
    for (int context : helpContexts()) {
        const QString page = helpPageOf(context);
        EXPECT_TRUE(QFile::exists(dir.filePath(page))) << context << " " << page.toStdString();
        pagesOfTopics << page;
    }
    // A context without a topic falls back to the contents page.
    EXPECT_EQ(helpPageOf(9999), QStringLiteral("index.html"));

    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
    const QString index = readText(dir.filePath(QStringLiteral("index.html")));
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
    // An empty or wrong folder would let the loop below pass without having checked a page.
    ASSERT_GE(pages.size(), 20);
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString text = readText(dir.filePath(page));
        EXPECT_TRUE(text.contains(title));
        EXPECT_TRUE(text.contains(QStringLiteral("href=\"style.css\""))) << "without the shared stylesheet";
        // Every page is reachable from the contents, and every page has a topic.
        if (page != QLatin1String("index.html")) {
            EXPECT_TRUE(index.contains(QStringLiteral("href=\"%1\"").arg(page))) << "not in the contents";
            EXPECT_TRUE(text.contains(QStringLiteral("href=\"index.html\""))) << "no way back to the contents";
        }
        EXPECT_TRUE(pagesOfTopics.contains(page)) << "no help context opens it";
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            // The "http" prefix covers https as well. Outside targets are skipped, so the test
            // needs no network.
            if (target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1String("mailto:")))
                continue;
            // "rename.html#undo" splits into the file "rename.html" and the anchor "undo". A bare
            // "#undo" leaves the file empty and is looked up in the page that holds the link.
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString anchor = target.section(QLatin1Char('#'), 1);
            const QString targetFile = file.isEmpty() ? page : file;
            // Ends the test at the first missing target, before its text is searched for an
            // anchor.
            ASSERT_TRUE(QFile::exists(dir.filePath(targetFile))) << target.toStdString();
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(readText(dir.filePath(targetFile)).contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                    << target.toStdString();
            }
        }
    }
}

TEST(HelpPages, EveryContextTheProgramOpensHasAPageOfItsOwn)
{
    // The numbers in the sources: help constants, "&Help" buttons and brief-help windows.
    static const QRegularExpression constant(QStringLiteral("[Hh]elpContext\\w*\\s*=\\s*(\\d+)"));
    // Takes the number that stands as the last argument: `showHelpTopic(this, 19);` gives 19.
    // Excluding ';' keeps a match from running into the next statement, while a call may still
    // spread over several lines. A call that passes a named constant is not matched here; the
    // other pattern finds the number where the constant is set.
    static const QRegularExpression call(
        QStringLiteral("(?:showHelpTopic|showTip|showTipIfWanted)\\([^;]*?,\\s*(\\d+)\\s*\\)\\s*;"),
        QRegularExpression::DotMatchesEverythingOption);
    QSet<int> used;
    // Reads the source tree itself, so the sources must be present where the test runs.
    QDirIterator it(QStringLiteral(KOLVANE_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = readText(it.next());
        for (const QRegularExpression *re : {&constant, &call})
            for (auto m = re->globalMatch(text); m.hasNext();)
                used << m.next().captured(1).toInt();
    }
    // The confirmations' topics.
    for (const ConfirmationRequest &r :
         {confirmDeleteFiles(2), confirmDeleteFilesInCollections({QStringLiteral("A")}), confirmDeleteTag(),
          confirmMassUpdate(2), confirmRenameFiles(2), confirmOrganizeFiles(2)})
        used << r.helpContext;
    // Numbers that must turn up in the scan. If the sources changed their spelling and the
    // patterns matched nothing, the loop below would have nothing to check and would pass.
    for (int known : {4, 5, 9, 11, 18, 19, 20, 23, 31})
        EXPECT_TRUE(used.contains(known)) << known;
    const QList<int> withPages = helpContexts();
    for (int context : used) {
        // The list has to be asked as well as the file: an unknown context falls back to
        // index.html, which exists, so the file check alone would not notice a missing topic.
        EXPECT_TRUE(withPages.contains(context)) << "help context " << context << " has no page";
        EXPECT_TRUE(QFile::exists(QDir(helpFolder()).filePath(helpPageOf(context)))) << context;
    }
}

using HelpWindowTest = kolvane::test::MainWindowFixture;

// One window goes through the ways to open help in turn. Each step starts from a page other than
// the one it expects, so a page left over from the step before cannot pass for a result.
TEST_F(HelpWindowTest, F1TheHelpButtonsAndContentsOpenTheirPages)
{
    auto w = makeWindow();
    {
        // The script must be in place before runStartup, which opens the welcome dialog.
        ScriptedModals welcome({ScriptedModals::press(QStringLiteral("&Cancel"))});
        w->runStartup();
    }
    // Help > Contents.
    QAction *contents = w->menuBar()->findChild<QAction *>(QStringLiteral("HelpContentsAction"));
    ASSERT_NE(contents, nullptr);
    contents->trigger();
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(shownPage(), QStringLiteral("index.html"));
    EXPECT_TRUE(HelpWindow::instance()->isVisible());

    // F1 in the main window, then in a browse window.
    w->activateWindow();
    w->setFocus();
    pressF1(w.get());
    EXPECT_EQ(shownPage(), QStringLiteral("main-window.html"));
    BrowseWindow *browse = w->views()->openBrowseWindow();
    browse->setFocus();
    pressF1(browse);
    EXPECT_EQ(shownPage(), QStringLiteral("browse.html"));

    // Back, forward and a link of the page.
    QTextBrowser *browser = HelpWindow::instance()->browser();
    // The steps above have built the history index, main-window, browse, so one step back is
    // main-window.html and one forward is browse.html again.
    browser->backward();
    EXPECT_EQ(shownPage(), QStringLiteral("main-window.html"));
    browser->forward();
    EXPECT_EQ(shownPage(), QStringLiteral("browse.html"));
    // Emitting the signal stands in for a click on a link, without having to find the link's place
    // in the text.
    emit browser->anchorClicked(QUrl(QStringLiteral("result-lists.html")));
    EXPECT_EQ(shownPage(), QStringLiteral("result-lists.html"));

    // In the modal preferences: F1 and "&Help" open its page in a window that belongs to the dialog.
    PreferencesDialog *prefs = w->views()->archiveCommands()->preferencesDialog();
    QString byKey, byButton;
    bool helpBelongsToDialog = false;
    // Queued before openPreferences, which blocks in the dialog's own event loop; the callback
    // runs there. It must end with reject, or openPreferences would not return. The locals it
    // captures by reference outlive it for the same reason.
    QTimer::singleShot(0, prefs, [&] {
        showHelpContents(w.get());
        pressF1(prefs);
        byKey = shownPage();
        // A modal dialog blocks input to windows that are not its children, so a help window with
        // another parent could not be used while the dialog is open.
        helpBelongsToDialog = HelpWindow::instance()->parentWidget() == prefs;
        // Back to the contents, so that the button has to change the page that F1 has just opened.
        showHelpContents(prefs);
        prefs->findChild<QPushButton *>(QStringLiteral("HelpButton"))->click();
        byButton = shownPage();
        prefs->reject();
    });
    w->views()->archiveCommands()->openPreferences();
    EXPECT_EQ(byKey, QStringLiteral("preferences.html"));
    EXPECT_EQ(byButton, QStringLiteral("preferences.html"));
    EXPECT_TRUE(helpBelongsToDialog);

    // The confirmation dialog's "&Help" and F1 follow the topic it was given.
    QString confirmHelp, confirmKey;
    // Same pattern as with the preferences: queued first, run inside the blocking askConfirmation,
    // ended by reject.
    QTimer::singleShot(0, w->confirmDialog(), [&] {
        w->confirmDialog()->helpButton()->click();
        confirmHelp = shownPage();
        showHelpContents(w.get());
        pressF1(w->confirmDialog());
        confirmKey = shownPage();
        w->confirmDialog()->reject();
    });
    // Context 19 is the topic of renaming, so both ways must lead to rename.html.
    w->confirmDialog()->askConfirmation(QStringLiteral("Rename 2 files?"), 19);
    EXPECT_EQ(confirmHelp, QStringLiteral("rename.html"));
    EXPECT_EQ(confirmKey, QStringLiteral("rename.html"));

    // F1 inside the help window shows the contents.
    pressF1(HelpWindow::instance());
    EXPECT_EQ(shownPage(), QStringLiteral("index.html"));
    HelpWindow::instance()->close();
    w->close();
}

} // namespace
