// Reaching the main window's commands by keyboard: a mnemonic on every menu item, closing the
// active child window, the result lists' context menu from the keyboard.
#include "browse/browsewindow.h"
#include "commands/viewcommands.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// Each test gets a temporary folder with its own settings file and archive folder. SetUp writes
// the settings first, since the window that start() makes reads the same file.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A local store, gone again before start() opens the file.
        SettingsStore store(dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")));
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
    }

    std::unique_ptr<MainWindow> start()
    {
        MainWindowOptions options;
        options.settingsFile = dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf"));
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        // Must exist before runStartup, which would otherwise wait in the dialog for an answer.
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    // Outlives the window, which is a local of the test body, so the files remain while the window
    // closes.
    QTemporaryDir dir;
};

// The letter after the first single '&' of a menu text, lower case; empty without one.
QString mnemonicOf(const QString &text)
{
    // Stops one short of the end, so a trailing '&' has no letter. "&Tools" gives "t"; "Cut &&
    // &paste" passes over the pair and gives "p".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // A doubled '&' is a literal ampersand. This step and the loop's own one pass over both
        // characters.
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

// Every item of the menu bar, of every menu the main window holds, and of their submenus.
QList<QMenu *> menusOf(MainWindow &w)
{
    QList<QMenu *> menus = w.findChildren<QMenu *>();
    // Goes by index because the list grows while it is walked: submenus added at the end are
    // visited in their turn. The contains check keeps a menu from being listed twice.
    for (qsizetype i = 0; i < menus.size(); ++i)
        for (QAction *a : menus.at(i)->actions())
            if (a->menu() && !menus.contains(a->menu()))
                menus << a->menu();
    return menus;
}

// Hidden and disabled entries are passed over, so commands must be enabled before the call to be
// checked. Letters are compared in lower case: "&Save" and "Re&set" both give "s" and clash.
void expectUniqueMnemonics(const QString &where, const QList<QAction *> &actions)
{
    QStringList seen;
    for (QAction *a : actions) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled() || a->text().isEmpty())
            continue;
        const QString letter = mnemonicOf(a->text());
        EXPECT_FALSE(letter.isEmpty()) << where.toStdString() << ": " << a->text().toStdString();
        // Otherwise two entries without a mnemonic would also be reported as sharing one.
        if (letter.isEmpty())
            continue;
        EXPECT_FALSE(seen.contains(letter)) << where.toStdString() << ": " << a->text().toStdString();
        seen << letter;
    }
}

} // namespace

TEST_F(KeyboardTest, EveryMenuItemHasAMnemonicOfItsOwn)
{
    auto w = start();
    w->views()->browseAction()->trigger(); // a result window enables the list commands
    expectUniqueMnemonics(QStringLiteral("menu bar"), w->menuBar()->actions());
    const QList<QMenu *> menus = menusOf(*w);
    // Guards against a search that finds no menus and so checks nothing.
    EXPECT_GE(menus.size(), 6);
    for (QMenu *menu : menus) {
        emit menu->aboutToShow(); // menus filled when they open
        expectUniqueMnemonics(menu->title().isEmpty() ? menu->objectName() : menu->title(), menu->actions());
    }
    EXPECT_EQ(w->menuBar()->actions().at(3)->text(), QStringLiteral("&Tools"));
    w->close();
}

namespace {

// A key press as the focused widget of the window receives it, shortcuts first.
void pressKey(QWidget *window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

// Compares whole texts, '&' included; null when the menu or the entry is not there.
QAction *windowMenuAction(MainWindow &w, const QString &text)
{
    for (QAction *m : w.menuBar()->actions())
        if (m->text() == QStringLiteral("&Window") && m->menu())
            for (QAction *a : m->menu()->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

} // namespace

TEST_F(KeyboardTest, CloseInTheWindowMenuAndCtrlF4AndCtrlWCloseTheActiveWindow)
{
    auto w = start();
    QAction *close = windowMenuAction(*w, QStringLiteral("&Close"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)));
    // The bindings for Close differ between platforms, so they are asked from Qt and not written
    // out.
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close))
        EXPECT_TRUE(close->shortcuts().contains(key)) << key.toString().toStdString();

    w->views()->browseAction()->trigger();
    w->views()->openVolumesWindow();
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 2);
    // The window opened last is the active one; the other of the two is the browse window.
    QMdiSubWindow *volumes = w->mdiArea()->activeSubWindow();
    ASSERT_NE(volumes, nullptr);
    QMdiSubWindow *browse = w->mdiArea()->subWindowList().at(0) == volumes ? w->mdiArea()->subWindowList().at(1)
                                                                           : w->mdiArea()->subWindowList().at(0);
    w->activateWindow();
    // pressKey relies on the application's focus widget, which is null until one of its windows is
    // active. Ten rounds bound the wait.
    for (int i = 0; i < 10 && QApplication::activeWindow() != w.get(); ++i)
        QCoreApplication::processEvents(); // the platform's activation arrives as an event
    ASSERT_EQ(QApplication::activeWindow(), w.get());

    pressKey(w.get(), Qt::Key_F4, Qt::ControlModifier);
    // Closed child windows go through deleteLater, and such deletions are not carried out while
    // the test body runs without returning to an event loop. They are forced here so that the
    // window list is up to date.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w->mdiArea()->subWindowList().at(0), browse);

    // Activated explicitly, so the next key does not depend on which window became active after
    // the close.
    w->mdiArea()->setActiveSubWindow(browse);
    pressKey(w.get(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());

    // From the menu too.
    w->views()->browseAction()->trigger();
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
    close->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    w->close();
}

TEST_F(KeyboardTest, ShiftF10AndTheMenuKeyOpenTheListsContextMenu)
{
    auto w = start();
    w->views()->browseAction()->trigger();
    ResultWindow *browse = w->views()->activeResultWindow();
    ASSERT_NE(browse, nullptr);
    ResultList *list = browse->resultList();
    w->activateWindow();
    for (int i = 0; i < 10 && QApplication::activeWindow() != w.get(); ++i)
        QCoreApplication::processEvents(); // the platform's activation arrives as an event
    ASSERT_EQ(QApplication::activeWindow(), w.get());
    list->view()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list->view());

    // Both pairs are spelled with the same types, since the braced list needs one element type.
    for (const auto &[key, modifiers] : {std::pair{int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{int(Qt::Key_Menu), Qt::KeyboardModifiers()}}) {
        // No popup may be open yet, or the one found below might not come from this key.
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        pressKey(w.get(), key, modifiers);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << key;
        EXPECT_EQ(menu->parent(), list) << key; // the list's own menu
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        // The text after the tab is what Qt draws in the menu's shortcut column.
        EXPECT_TRUE(texts.contains(QStringLiteral("Explore\tCtrl+E"))) << key;
        // Closed and deleted before the second key, whose pass starts by expecting no popup.
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    w->close();
}
