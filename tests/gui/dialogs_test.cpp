/*
 * Runs the small dialogs and shell windows for real and checks what they show, answer and store. A
 * modal call blocks in its own event loop, so the answer is arranged beforehand: by a
 * ModalAnswerer holding the captions to press, or by a zero-delay timer that fires inside that
 * loop. What the answerer saw is read once the call has returned. The window bar and MDI tests run
 * pending events before reading their first sizes, because part of the layout work is deferred.
 * Each test builds its own windows and, where settings matter, a store in a temporary folder.
 */
#include "common/confirmdialog.h"
#include "common/tipswindow.h"
#include "modalanswerer.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/aboutdialog.h"
#include "shell/mdiclientarea.h"
#include "shell/startupprogresswindow.h"
#include "shell/systemmessagewindow.h"
#include "shell/welcomedialog.h"
#include "shell/windowbar.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

TEST(ConfirmDialog, AnswersFollowTheButtonsAndTheBox)
{
    ConfirmDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm"));
    // One dialog serves all four cases in turn, so their order matters: the second ticks the box
    // and the third expects it clear, which fails if a tick survives into the next question. The
    // last case shows that the box is reported with "&Cancel" too.
    const struct {
        const char *checkBox;
        const char *button;
        bool ok;
        bool dontAsk;
    } cases[] = {
        {"", "&Ok", true, false},
        {"Don't show this message anymore", "&Ok", true, true},
        {"", "&Cancel", false, false},
        {"Don't show this message anymore", "&Cancel", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // The answerer has to exist before askConfirmation(), which does not return until the
        // dialog is answered. Each step names the button first and the check box second.
        ModalAnswerer answerer({{QString::fromLatin1(c.button), QString::fromLatin1(c.checkBox)}});
        const ConfirmationAnswer a = dialog.askConfirmation(QStringLiteral("Rename 3 files?"), 19);
        EXPECT_EQ(a.ok, c.ok);
        EXPECT_EQ(a.dontAskAgain, c.dontAsk);
        // Exactly one text means the question was shown once; it is an ASSERT because the next
        // line indexes the list.
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts[0].contains(QStringLiteral("Rename 3 files?")));
    }
}

TEST(ConfirmDialog, TheBoxIsClearedAndHelpFollowsTheContext)
{
    ConfirmDialog dialog;
    dialog.dontShowBox()->setChecked(true);
    {
        // The inner scope ends this answerer before the next one is made, so two are never waiting
        // for a dialog at the same time.
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        dialog.askConfirmation(QStringLiteral("Remove selected items from collection?"), -1);
    }
    EXPECT_FALSE(dialog.dontShowBox()->isChecked()); // cleared before showing
    EXPECT_FALSE(dialog.helpButton()->isEnabled());
    {
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        // Context 0 counts as a help topic and enables the button, while -1 above stands for none.
        // A test for "greater than zero" in the dialog would break this case.
        dialog.askConfirmation(QStringLiteral("Remove tag?"), 0);
    }
    EXPECT_TRUE(dialog.helpButton()->isEnabled());
}

TEST(ConfirmDialog, ALongQuestionIsShownWhole)
{
    ConfirmDialog dialog;
    {
        // The short question comes first so that the label already has a small layout. The long
        // one must then make it grow, which a freshly made dialog would not prove.
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        dialog.askConfirmation(QStringLiteral("Short?"), -1);
    }
    const QString longText = QStringLiteral("The items are part of the following collection(s): \"Party mix\",\"Car\","
                                            "\"Road trip 2026\". If you delete the items, the items will also be "
                                            "removed from these collection(s). Do you still want to delete?");
    ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
    dialog.askConfirmation(longText, 18);
    QLabel *label = dialog.messageLabel();
    // heightForWidth() is the height the wrapped text needs at the label's present width, so a
    // label at least that high cuts off no line.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Guards against a pass with hardly any text: more than two font heights means that the
    // question really wrapped onto several lines.
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
}

TEST(TipsWindow, ClosingWithTheBoxHidesTheKindForGood)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings live in a temporary file, so the hide values written below start out absent and
    // vanish with the folder.
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    TipsWindow tips(store);
    EXPECT_EQ(tips.windowTitle(), QStringLiteral("Tips"));
    EXPECT_FALSE(tips.isModal());

    showTipIfWanted(tips, store, QStringLiteral("Playlists"), QStringLiteral("Drop files here."), TipKind::Playlist, 7);
    ASSERT_TRUE(tips.isVisible());
    EXPECT_TRUE(tips.dontShowBox()->isChecked()); // checked when first shown
    // A second call while visible only replaces the texts.
    tips.dontShowBox()->setChecked(false);
    // showTip() on a visible window must leave the box alone, or the choice the user has just made
    // would be lost. Only a fresh showing checks it again.
    tips.showTip(QStringLiteral("Playlists 2"), QStringLiteral("More."), TipKind::Playlist, 7);
    EXPECT_FALSE(tips.dontShowBox()->isChecked());
    EXPECT_EQ(tips.titleText(), QStringLiteral("Playlists 2"));
    EXPECT_EQ(tips.bodyText(), QStringLiteral("More."));
    tips.close();
    EXPECT_FALSE(tips.isVisible());
    // readRegInt() gives -1 for a value that was never stored, which tells "nothing written" apart
    // from a stored 0 or 1.
    EXPECT_EQ(store.readRegInt(keys::HINT_HIDE_PLAYLIST), -1); // box clear: nothing written

    // Nothing was stored by the first closing, so the tip is still wanted. This time the box stays
    // checked, and closing stores 1 for this kind.
    showTipIfWanted(tips, store, QStringLiteral("Playlists"), QStringLiteral("x"), TipKind::Playlist, 7);
    ASSERT_TRUE(tips.isVisible());
    EXPECT_TRUE(tips.dontShowBox()->isChecked());
    // Goes through the button, found by its caption, where the first round used close(). Both ways
    // have to end in a hidden window.
    for (QPushButton *b : tips.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("&Close"))
            b->click();
    EXPECT_FALSE(tips.isVisible());
    EXPECT_EQ(store.readRegInt(keys::HINT_HIDE_PLAYLIST), 1);

    showTipIfWanted(tips, store, QStringLiteral("Playlists"), QStringLiteral("x"), TipKind::Playlist, 7);
    EXPECT_FALSE(tips.isVisible()); // switched off

    // The search window's brief help has no hide value: it always shows.
    showTipIfWanted(tips, store, QStringLiteral("Search archive"), QStringLiteral("x"), TipKind::Search, 5);
    EXPECT_TRUE(tips.isVisible());
    tips.close();
    // The tip was closed after a fresh showing, and the kind is still wanted: for Search, closing
    // stores nothing that could hide it later.
    EXPECT_TRUE(shouldShowTip(store, TipKind::Search));
}

// The welcome offers the music folder and the media mounted now, each with a box: "Search" gives
// the folders still checked, "&Cancel" none; with nothing to offer it says so and cannot search.
TEST(WelcomeDialog, OffersTheMusicFolderAndTheMountedMedia)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString tunes = home.filePath(QStringLiteral("Tunes"));
    ASSERT_TRUE(QDir().mkpath(tunes));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    // On Linux desktops QStandardPaths takes the music folder from the XDG_MUSIC_DIR entry of
    // user-dirs.dirs in the configuration folder, so this file decides what the dialog is offered.
    kolvane::test::writeFile(home.filePath(QStringLiteral("config/user-dirs.dirs")),
                             "XDG_MUSIC_DIR=\"" + QFile::encodeName(tunes) + "\"\n");
    // The user's folders as the desktop names them (the tests' own folders are off meanwhile).
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // In test mode QStandardPaths does not read user-dirs.dirs, so the mode has to be off while
    // offeredFolders() looks up the music folder.
    QStandardPaths::setTestModeEnabled(false);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    PresentVolume stick;
    stick.mountPoint = QStringLiteral("/media/usb");
    stick.diskId = QStringLiteral("ABCD1234");
    stick.volume.mountPoint = stick.mountPoint;
    stick.volume.fsType = QStringLiteral("vfat");
    stick.volume.typeCode = DriveTypeRemovable;
    // Starts as a copy of the stick, so everything that should differ has to be set again,
    // including the mount point, which is held in two places.
    PresentVolume root = stick;
    root.mountPoint = root.volume.mountPoint = QStringLiteral("/");
    root.diskId = QStringLiteral("1A2B3C4D");
    root.volume.fsType = QStringLiteral("ext4");
    root.volume.typeCode = DriveTypeFixed;
    // The root volume is passed first but must not come out: the result is the music folder
    // followed by the removable stick, without the fixed disk.
    const QStringList offered = WelcomeDialog::offeredFolders({root, stick});
    // The environment and the test mode belong to the whole process, so both are put back right
    // after the one call that needs them.
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QStandardPaths::setTestModeEnabled(true);
    EXPECT_EQ(offered, (QStringList{tunes, QStringLiteral("/media/usb")}));

    WelcomeDialog welcome;
    EXPECT_EQ(welcome.windowTitle(), QStringLiteral("Welcome to Kolvane"));
    {
        ModalAnswerer answerer({{QStringLiteral("Search"), QString()}});
        EXPECT_EQ(welcome.askFolders(offered), offered);
        EXPECT_TRUE(answerer.texts.value(0).contains(
            QStringLiteral("Would you like Kolvane to search these folders for audio files?")));
    }
    {
        // The timer is queued before the modal call and fires in the dialog's own event loop. Box
        // 1 belongs to "/media/usb", so unchecking it leaves only the music folder in the answer.
        QTimer::singleShot(0, &welcome, [&] {
            welcome.folderBoxes().at(1)->setChecked(false);
            welcome.searchButton()->click();
        });
        EXPECT_EQ(welcome.askFolders(offered), QStringList{tunes});
    }
    {
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        EXPECT_TRUE(welcome.askFolders(offered).isEmpty());
    }
    {
        ModalAnswerer answerer({{QStringLiteral("&Cancel"), QString()}});
        QTimer::singleShot(0, &welcome, [&] { EXPECT_FALSE(welcome.searchButton()->isEnabled()); });
        // An empty offer still opens the dialog. Its text is read after it has closed, so it must
        // not be reset on closing.
        EXPECT_TRUE(welcome.askFolders({}).isEmpty());
        EXPECT_TRUE(welcome.text().contains(QStringLiteral("found no music folder")));
    }
}

TEST(StartupWindows, InitAndSystemMessageShowTheirTextOnTop)
{
    StartupProgressWindow init;
    EXPECT_EQ(init.windowTitle(), QStringLiteral("Starting"));
    EXPECT_TRUE(init.windowFlags() & Qt::WindowStaysOnTopHint);
    // showStep() both shows the window and starts the animation, and finish() has to end both, or
    // a hidden window would go on animating.
    init.showStep(QStringLiteral("Collecting info about local drives"));
    EXPECT_TRUE(init.isVisible());
    EXPECT_TRUE(init.animationRunning());
    EXPECT_EQ(init.stepText(), QStringLiteral("Collecting info about local drives"));
    init.finish();
    EXPECT_FALSE(init.isVisible());
    EXPECT_FALSE(init.animationRunning());

    SystemMessageWindow message;
    EXPECT_EQ(message.windowTitle(), QStringLiteral("System message"));
    EXPECT_TRUE(message.windowFlags() & Qt::WindowStaysOnTopHint);
    message.showText(QStringLiteral("Updating database structure"));
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(message.text(), QStringLiteral("Updating database structure"));
    message.hide();

    EXPECT_EQ(AboutDialog::versionText().count(QLatin1Char('.')), 3);
    EXPECT_TRUE(AboutDialog::versionText().startsWith(QStringLiteral("Version ")));
}

TEST(WindowBarButtons, OneButtonPerChildWithItsCaptionAndStateMenu)
{
    MdiClientArea area;
    WindowBar bar(&area);
    area.resize(800, 600);
    area.show();
    bar.resize(800, bar.sizeHint().height());
    bar.show();

    auto *first = area.addSubWindow(new QLabel(QStringLiteral("one")));
    first->setWindowTitle(QStringLiteral("Search - Artist"));
    first->show();
    // The button takes the title the child has at this moment; the later setWindowTitle() checks
    // that it also follows changes.
    bar.addWindowButton(first);
    auto *second = area.addSubWindow(new QLabel(QStringLiteral("two")));
    second->setWindowTitle(QStringLiteral("Browse"));
    second->show();
    bar.addWindowButton(second);

    ASSERT_EQ(bar.buttonCount(), 2);
    QToolButton *button = bar.buttonFor(first);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Search - Artist"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Search - Artist"));
    // Button widths are settled by a deferred layout pass, so pending events are run before the
    // width is read.
    QApplication::processEvents();
    EXPECT_EQ(button->width(), WindowBar::kButtonWidth); // room for both at their full width
    EXPECT_TRUE(bar.buttonFor(second)->isChecked());     // the new window's button is pressed

    button->click();
    EXPECT_EQ(area.activeSubWindow(), first);
    EXPECT_TRUE(button->isChecked());

    first->setWindowTitle(QStringLiteral("Search - Album"));
    EXPECT_EQ(button->text(), QStringLiteral("Search - Album"));

    // Collects the captions that can be chosen, in menu order. Each of the three states leaves out
    // the entry that would change nothing: "&Restore" when normal, "Minimize" when minimised,
    // "Maximize" when maximised.
    auto enabled = [&](QMdiSubWindow *w) {
        QStringList on;
        for (QAction *a : bar.contextMenuFor(w)->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->text();
        return on;
    };
    EXPECT_EQ(enabled(first),
              QStringList({QStringLiteral("Minimize"), QStringLiteral("Maximize"), QStringLiteral("&Close")}));
    first->showMinimized();
    EXPECT_EQ(enabled(first),
              QStringList({QStringLiteral("&Restore"), QStringLiteral("Maximize"), QStringLiteral("&Close")}));
    first->showMaximized();
    EXPECT_EQ(enabled(first),
              QStringList({QStringLiteral("&Restore"), QStringLiteral("Minimize"), QStringLiteral("&Close")}));

    // The child is deleted without a word to the bar, which has to notice it and drop the button
    // by itself.
    delete second;
    EXPECT_EQ(bar.buttonCount(), 1);
    EXPECT_FALSE(bar.buttonFor(second));
}

// Crowded, the buttons share the bar's width, their captions cut to it, and past their minimum
// the bar scrolls; the bar never asks for more than one button's width.
TEST(WindowBarButtons, ButtonsShrinkThenScrollAndNeverWidenTheBar)
{
    // Ignoring any spacing, the even shares are about 228, 177, 88, 55 and 10 px. The third case
    // must still fit and the fourth must scroll, which holds for a minimum button width roughly
    // between 55 and 88 px.
    const struct {
        int barWidth;
        int windows;
        bool scrolls;
    } cases[] = {{1600, 7, false}, {1600, 9, false}, {800, 9, false}, {500, 9, true}, {300, 30, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.barWidth << " px, " << c.windows << " windows");
        MdiClientArea area;
        area.resize(800, 600);
        area.show();
        WindowBar bar(&area);
        bar.resize(c.barWidth, bar.sizeHint().height());
        bar.show();
        QList<QToolButton *> buttons;
        for (int i = 0; i < c.windows; ++i) {
            auto *sub = area.addSubWindow(new QLabel(QStringLiteral("list")));
            sub->setWindowTitle(QStringLiteral("\"Artist Contains beatles\" - found %1 rows").arg(i));
            sub->show();
            bar.addWindowButton(sub);
            buttons << bar.buttonFor(sub);
        }
        QApplication::processEvents();
        // The hints stay within one button's width however many windows are open; otherwise the
        // layout around the bar would force the main window wider.
        EXPECT_LE(bar.minimumSizeHint().width(), WindowBar::kButtonWidth);
        EXPECT_LE(bar.sizeHint().width(), WindowBar::kButtonWidth);
        EXPECT_EQ(bar.width(), c.barWidth);
        for (int i = 0; i < buttons.size(); ++i) {
            EXPECT_LE(buttons[i]->width(), WindowBar::kButtonWidth);
            EXPECT_GE(buttons[i]->width(), WindowBar::kMinimumButtonWidth);
            EXPECT_GE(buttons[i]->height(), buttons[i]->sizeHint().height()); // a scroll bar takes no button height
            if (i > 0) {
                EXPECT_GT(buttons[i]->x(), buttons[i - 1]->geometry().right()); // no overlap
            }
            // The caption is cut to the button, its full text stays for the hint.
            auto *button = static_cast<WindowButton *>(buttons[i]);
            // shownText() is the shortened caption that is painted and text() the whole one, so
            // the width limit applies to the first and the tool tip to the second.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->shownText()), button->width());
            EXPECT_EQ(button->toolTip(), button->text());
        }
        // right() is the last pixel inside the button: a strip exactly as wide as an 800 px bar
        // ends at 799, so reaching barWidth already means overflow.
        const int stripRight = buttons.last()->geometry().right();
        EXPECT_EQ(stripRight >= c.barWidth, c.scrolls);
        EXPECT_EQ(bar.scrollArea()->horizontalScrollBar()->isVisible(), c.scrolls);
        if (c.scrolls) {
            // The active window's button is scrolled into sight.
            QWidget *viewport = bar.scrollArea()->viewport();
            const QRect shown = viewport->rect();
            // The button's position is relative to the scrolled strip, so it is mapped into the
            // viewport before being compared with the visible part. The last window added is the
            // active one.
            const QRect last(buttons.last()->mapTo(viewport, QPoint(0, 0)), buttons.last()->size());
            EXPECT_TRUE(shown.contains(last));
        } else if (c.windows * WindowBar::kButtonWidth > c.barWidth) {
            EXPECT_LT(buttons.first()->width(), WindowBar::kButtonWidth); // shrunk to share the width
            EXPECT_NE(static_cast<WindowButton *>(buttons.first())->shownText(), buttons.first()->text());
        }
    }
}

TEST(MdiClient, LogoStaysCentredAndTilingFillsTheArea)
{
    MdiClientArea area;
    area.resize(900, 700);
    area.show();
    QApplication::processEvents();
    const QRect view = area.viewport()->rect();
    EXPECT_EQ(area.logoRect().center(), view.center());
    EXPECT_EQ(area.nameRect().center().x(), area.logoRect().center().x() - 20);
    // bottom() is the last row of the logo, so bottom() + 1 is the first row below it, and the
    // name starts five rows higher. A logo ending at row 199 puts the name at 195.
    EXPECT_EQ(area.nameRect().top(), area.logoRect().bottom() + 1 - 5);

    QList<QMdiSubWindow *> windows;
    for (int i = 0; i < 3; ++i) {
        windows << area.addSubWindow(new QLabel(QString::number(i)));
        windows.last()->show();
    }
    area.tileHorizontally();
    for (QMdiSubWindow *w : windows)
        EXPECT_EQ(w->width(), view.width());
    EXPECT_EQ(windows[0]->y(), 0);
    // The last window has to end exactly at the edge: a height of 700 over three windows leaves 1
    // px over, which must not become a gap.
    EXPECT_EQ(windows[2]->geometry().bottom(), view.bottom());
    area.tileVertically();
    for (QMdiSubWindow *w : windows)
        EXPECT_EQ(w->height(), view.height());
    EXPECT_EQ(windows[2]->geometry().right(), view.right());
}

// A child window stops at its content's minimum when made smaller and grows when its content
// needs more; minimising it still folds it to its title bar.
TEST(MdiClient, ChildWindowsKeepTheirContentsMinimum)
{
    MdiClientArea area;
    area.resize(900, 700);
    area.show();
    auto *content = new QLabel(QStringLiteral("content"));
    content->setMinimumSize(300, 200);
    QMdiSubWindow *sub = area.addSubWindow(content);
    area.keepContentShown(sub);
    sub->show();
    QApplication::processEvents();
    // Asks for far less than the content's 300 x 200. The content is measured, not the frame,
    // because the content is what must not be clipped.
    sub->resize(50, 50);
    EXPECT_GE(content->width(), 300);
    EXPECT_GE(content->height(), 200);
    content->setMinimumSize(400, 300); // the content needs more now
    // A raised minimum reaches the child window through posted events, and handling one can post
    // another, so a few passes are run.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_GE(content->width(), 400);
    EXPECT_GE(content->height(), 300);
    sub->showMinimized();
    QApplication::processEvents();
    // Folding must win over the content's minimum: a height below 100 is impossible while the 300
    // px content still counts.
    EXPECT_LT(sub->height(), 100);
    sub->showNormal();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_GE(content->height(), 300);
}

} // namespace
