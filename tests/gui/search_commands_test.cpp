// The main window's search commands: "&Search in MP3 archive" brings the search window forward
// or opens one, adding windows are never reused, and the search button's drop-down lists the
// history, which survives a restart and restores an entry into the form without searching.
#include "addingwait.h"
#include "archive/recordaccess.h"
#include "commands/viewcommands.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "search/searchformswidget.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// Drives a real main window through its search commands and checks the outcome in the active MDI
// window and in the history menu. The test runs two main windows one after the other over the
// fixture's archive folder: the first adds rows, searches and closes, the second must offer that
// search again. Closing the first window is what stores the history, so it has to happen before
// the second start.
class SearchCommandsTest : public kolvane::test::MainWindowFixture
{
protected:
    // The answerer has to exist before runStartup, because a modal dialog would otherwise wait for
    // a user. Calling this again in the same test is fine: mkpath also succeeds on an existing
    // folder.
    std::unique_ptr<MainWindow> start()
    {
        QDir().mkpath(archiveFolder());
        auto w = makeWindow();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    // Gives null both when no sub-window is active and when the active one holds another kind of
    // widget.
    static SearchWindow *searchWindow(MainWindow &w)
    {
        QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<SearchWindow *>(sub->widget()) : nullptr;
    }

    static QStringList historyMenuTexts(ViewCommands *v)
    {
        // Sent by hand so that whatever fills the menu on opening runs without the menu popping
        // up.
        emit v->searchHistoryMenu()->aboutToShow();
        QStringList texts;
        for (QAction *a : v->searchHistoryMenu()->actions())
            texts << a->text();
        return texts;
    }
};

} // namespace

TEST_F(SearchCommandsTest, SearchCommandReusesTheSearchWindowAndTheHistoryOutlivesARestart)
{
    {
        auto w = start();
        // Two of the three artists contain "miles", so the search below must list 2 rows and leave
        // out Nina Simone.
        for (const char *artist : {"Miles Davis", "Nina Simone", "Miles Ahead Band"}) {
            ArchiveRow rec;
            rec.artist = QString::fromUtf8(artist);
            rec.title = QStringLiteral("Song");
            rec.path = QStringLiteral("/") + rec.artist + QStringLiteral(".mp3");
            rec.diskId = QStringLiteral("FEEDBEEF");
            appendRow(w->connection(), rec);
        }
        ViewCommands *v = w->views();
        EXPECT_TRUE(v->searchAction()->isEnabled());
        EXPECT_EQ(historyMenuTexts(v), QStringList({"(no searches yet)"}));
        v->searchAction()->trigger();
        SearchWindow *search = searchWindow(*w);
        ASSERT_NE(search, nullptr);
        EXPECT_FALSE(search->isAdding());
        v->searchAction()->trigger();
        EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1); // the same window comes forward
        EXPECT_EQ(searchWindow(*w), search);

        SearchFormsWidget *forms = search->forms();
        ASSERT_NE(forms, nullptr);
        // The field is chosen before the condition because the conditions offered depend on the
        // field.
        forms->fieldBox()->setCurrentIndex(forms->fieldBox()->findText(QStringLiteral("Artist")));
        forms->conditionBox()->setCurrentIndex(forms->conditionBox()->findText(QStringLiteral("Contains")));
        forms->pickListBox()->setEditText(QStringLiteral("miles"));
        ASSERT_TRUE(kolvane::test::searchAndWait(search));
        EXPECT_EQ(search->listedIds().size(), 2);
        // The history text holds the value in upper case, though "miles" was typed.
        EXPECT_EQ(historyMenuTexts(v), QStringList({"Artist Contains 'MILES'"}));
        w->close(); // saves the history
    }
    // The first window is destroyed with its block, so the history can only come from what was
    // stored.
    auto w = start();
    ViewCommands *v = w->views();
    ASSERT_EQ(historyMenuTexts(v), QStringList({"Artist Contains 'MILES'"}));
    // The ASSERT above guarantees an entry, as first() must not be called on an empty list.
    v->searchHistoryMenu()->actions().first()->trigger();
    SearchWindow *search = searchWindow(*w);
    ASSERT_NE(search, nullptr);
    SearchFormsWidget *forms = search->forms();
    EXPECT_EQ(forms->fieldBox()->currentText(), QStringLiteral("Artist"));
    EXPECT_EQ(forms->conditionBox()->currentText(), QStringLiteral("Contains"));
    EXPECT_EQ(forms->pickListBox()->currentText(), QStringLiteral("MILES"));
    EXPECT_TRUE(search->listedIds().isEmpty()); // restored, not run
    EXPECT_FALSE(search->hasSearched());
    // A second choice restores into the same window.
    v->searchHistoryMenu()->actions().first()->trigger();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    // No rows were added after the restart: the 2 hits come from the kept archive, and the
    // restored "MILES" still matches "Miles".
    ASSERT_TRUE(kolvane::test::searchAndWait(search));
    EXPECT_EQ(search->listedIds().size(), 2);
    w->close();
}
