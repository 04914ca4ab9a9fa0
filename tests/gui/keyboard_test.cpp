// Reaching the main window's commands by keyboard: a mnemonic on every menu item, closing the
// active child window, the result lists' context menu from the keyboard.
#include "browse/browsewindow.h"
#include "commands/viewcommands.h"
#include "lists/resultlist.h"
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

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    QTemporaryDir dir;
};

// The letter after the first single '&' of a menu text, lower case; empty without one.
QString mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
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
    for (qsizetype i = 0; i < menus.size(); ++i)
        for (QAction *a : menus.at(i)->actions())
            if (a->menu() && !menus.contains(a->menu()))
                menus << a->menu();
    return menus;
}

void expectUniqueMnemonics(const QString &where, const QList<QAction *> &actions)
{
    QStringList seen;
    for (QAction *a : actions) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled() || a->text().isEmpty())
            continue;
        const QString letter = mnemonicOf(a->text());
        EXPECT_FALSE(letter.isEmpty()) << where.toStdString() << ": " << a->text().toStdString();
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
    EXPECT_GE(menus.size(), 6);
    for (QMenu *menu : menus) {
        emit menu->aboutToShow(); // menus filled when they open
        expectUniqueMnemonics(menu->title().isEmpty() ? menu->objectName() : menu->title(), menu->actions());
    }
    EXPECT_EQ(w->menuBar()->actions().at(3)->text(), QStringLiteral("&Tools"));
    w->close();
}
