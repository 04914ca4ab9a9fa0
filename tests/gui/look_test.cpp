// How the program's windows read and look on the desktop: the words of every built window and
// menu, the icon on each window, titles that name the program once, the help window on screen.
#include "collections/collectionsmanagerwindow.h"
#include "collections/collectionstore.h"
#include "collections/collectionwindow.h"
#include "commands/collectioncommands.h"
#include "commands/viewcommands.h"
#include "help/helpwindow.h"
#include "iconthemefixture.h"
#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "maintenance/duplicateswindow.h"
#include "modalanswerer.h"
#include "player/miniplayer.h"
#include "playlists/playlistcommands.h"
#include "playlists/playlistwindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::IconThemeFixture;
using kolvane::test::ModalAnswerer;

namespace {

QAction *helpContents(MainWindow &w)
{
    return w.menuBar()->findChild<QAction *>(QStringLiteral("HelpContentsAction"));
}

// Runs the main window on a temporary folder. A test calls start(), then openWindows() to have the
// program's windows at hand, and inspects them through Qt's lists of widgets and not one by one.
class LookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        store.writeRegInt(keys::BROWSE_WINDOW_STARTUP, 0);
    }
    void TearDown() override
    {
        // The help window is a single shared instance. One that is still there would carry its
        // page and place into the next test.
        if (HelpWindow *help = HelpWindow::instance())
            delete help;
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
        // Created before runStartup, which blocks in the welcome dialog until it is answered.
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        return w;
    }

    // Opens every kind of window that needs no rows: browse, search, volumes, summary, the
    // collections manager, a collection, duplicates, a playlist, the help window.
    void openWindows(MainWindow &w)
    {
        ViewCommands *v = w.views();
        v->browseAction()->trigger();
        v->searchAction()->trigger();
        v->volumesAction()->trigger();
        // The summary is left out when its action is not found; the later checks on the number of
        // windows or on the summary's tree would then tell.
        if (auto *summary = w.findChild<QAction *>(QStringLiteral("SummaryAction")))
            summary->trigger();
        v->collectionCommands()->openManager();
        // The counter keeps names apart when a test calls this twice on the same folder: "Party
        // 1", then "Party 2".
        const qint32 id = createCollection(w.connection(), QStringLiteral("Party %1").arg(++collections),
                                           CollectionKind::Ordered);
        EXPECT_NE(v->collectionCommands()->openCollectionWindow(id, CollectionOpenMode::Plain, StoreTotals::No),
                  nullptr);
        {
            // Triggering the action opens a dialog that waits for its answer, so the answerer has
            // to be there first.
            ModalAnswerer answers({{QStringLiteral("Search now"), {}}});
            w.findChild<QAction *>(QStringLiteral("FindDuplicatesAction"))->trigger();
            QElapsedTimer t;
            t.start();
            // Both flags are needed: a search that has not begun is not searching either.
            const auto searched = [&w] {
                auto *d = w.findChild<DuplicatesWindow *>();
                return d && d->hasSearched() && !d->isSearching();
            };
            // Waits until the dialog is answered and the search is over, running events meanwhile.
            // After thirty seconds it goes on without a failure of its own.
            while (!(answers.remaining() == 0 && searched()) && t.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        playlist = v->playlists()->openPlaylistWindow(dir.filePath(QStringLiteral("party.m3u")),
                                                      PlaylistWindow::Mode::New);
        helpContents(w)->trigger();
    }

    QTemporaryDir dir;
    PlaylistWindow *playlist = nullptr;
    int collections = 0; // made by openWindows, one each time
};

// Goes down into submenus by calling itself. Qt derives the tool tip and icon text from the text
// when none is set, so many entries come twice, which does no harm to a search for unwanted words.
void addActionTexts(QStringList &out, const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        out << a->text() << a->toolTip() << a->statusTip() << a->iconText();
        if (QMenu *menu = a->menu()) {
            emit menu->aboutToShow(); // menus filled when they open
            out << menu->title();
            addActionTexts(out, menu->actions());
        }
    }
}

// Walks a model as a tree with two limits, so that a large one cannot stall the test: depths 0, 1
// and 2, and the first 50 rows under each parent. Children are looked for under column 0, where
// Qt's tree models keep them.
void addModelTexts(QStringList &out, const QAbstractItemModel *model, const QModelIndex &parent, int depth)
{
    // A view may have no model yet.
    if (!model || depth > 2)
        return;
    for (int c = 0; c < model->columnCount(parent); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < std::min(model->rowCount(parent), 50); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c)
            out << model->index(r, c, parent).data().toString();
        addModelTexts(out, model, model->index(r, 0, parent), depth + 1);
    }
}

// Every text the program's widgets and actions show now: captions, labels, buttons, hints,
// menu entries (opened menus included), list headers and cells, read-only texts.
QStringList shownTexts()
{
    QStringList out;
    // Takes in hidden widgets too, so a window need not be on screen or in front to be read. The
    // help page's text comes in through the QTextEdit branch, as QTextBrowser derives from it.
    for (QWidget *w : QApplication::allWidgets()) {
        out << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis();
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            out << group->title();
        else if (auto *text = qobject_cast<QTextEdit *>(w))
            out << text->toPlainText();
        else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w))
            addModelTexts(out, view->model(), QModelIndex(), 0);
        // Outside the chain above, because menus and their actions are collected in addition to a
        // widget's own text.
        if (auto *menu = qobject_cast<QMenu *>(w))
            out << menu->title();
        addActionTexts(out, w->actions());
    }
    return out;
}

// One size and one pixel format, so that comparing two images compares what the icons look like.
QImage pictureOf(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The title as the desktop's window manager shows it: Qt's xcb and Wayland windows add
// " — " and the application's display name unless the title already ends with it.
QString titleOnTheDesktop(const QWidget *w)
{
    const QString name = QGuiApplication::applicationDisplayName();
    const QString title = w->windowTitle();
    // With the display name "Kolvane", "About Kolvane" stays as it is, "Summary" becomes "Summary
    // — Kolvane", and an empty title becomes "Kolvane".
    if (title.endsWith(name))
        return title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

TEST_F(LookTest, TextsOfOtherDesktopsTyposAndHandWrittenKeysAreGone)
{
    // Set explicitly, so the titles do not depend on the name of the test's executable.
    QApplication::setApplicationDisplayName(QStringLiteral("Kolvane"));
    auto w = start();
    openWindows(*w);
    QStringList texts = shownTexts();
    // The lists' own menus, built when they open.
    for (QMdiSubWindow *sub : w->mdiArea()->subWindowList()) {
        // Stays null for the other kinds of window, which have no such menu here.
        QMenu *menu = nullptr;
        if (auto *result = dynamic_cast<ResultWindow *>(sub->widget()))
            menu = result->resultList()->buildContextMenu();
        else if (auto *manager = qobject_cast<CollectionsManagerWindow *>(sub->widget()))
            menu = manager->buildContextMenu();
        else if (auto *list = qobject_cast<PlaylistWindow *>(sub->widget()))
            menu = list->buildContextMenu();
        if (menu) {
            addActionTexts(texts, menu->actions());
            // The menu was built for this call and is not shown, so it is deleted once its texts
            // are taken.
            delete menu;
        }
    }
    // The brief help of each kind of window, shown when it opens.
    w->views()->collectionCommands()->openManager();
    texts += shownTexts();
    // The patterns below pass on an empty list, so the texts must have been collected in number.
    ASSERT_GT(texts.size(), 200);

    struct Unwanted {
        const char *pattern; // a regular expression
        const char *why;
    };
    // The patterns are narrow on purpose. "Delete (Del)" and "Ctrl-E" are caught, but "Ctrl+E"
    // after a tab is not. "1 files" is caught and "11 files" is not, since no word boundary stands
    // before the second 1. "3 file(s)" is caught, and so is "12 MB", but not "12 MiB".
    const Unwanted unwanted[] = {
        {R"(Ctrl-|Shift-Del|\((Del|F11|Ctrl[^)]*)\))", "keys written by hand instead of the desktop's shortcut column"},
        {"Windows Explorer|WinAmp|Winamp", "words of another desktop"},
        {"helpfull|\\bEnque\\b|collection also work\\b", "typos"},
        {R"(\b1 (records|rows|files|entries|members|groups)\b)", "a plural after one"},
        {"Home Page|Technical support", "help entries that can never be used"},
        {R"(\d \w+\(s\))", "a count with its noun for any number"},
        {R"(\d (MB|KB)\b)", "sizes in another unit than the locale's data-size writing"},
    };
    for (const Unwanted &u : unwanted) {
        // Compiled once for each pattern, then tried on the whole list. Failures do not stop the
        // loop, so one run reports every offending text.
        const QRegularExpression re(QString::fromUtf8(u.pattern));
        for (const QString &text : std::as_const(texts))
            EXPECT_FALSE(re.match(text).hasMatch()) << u.why << ": \"" << text.toStdString() << '"';
    }
    w->close();
}

// Compares pictures and not QIcon objects, which offer no comparison of their own.
TEST_F(LookTest, EveryWindowCarriesKolvanesIcon)
{
    auto w = start();
    openWindows(*w);
    const QImage own = pictureOf(w->windowIcon());
    ASSERT_FALSE(w->windowIcon().isNull());
    // The picture Qt puts on a child window that has no icon. If the program's icon looked the
    // same, the checks below could not tell a missing icon from a right one.
    const QImage qtLogo = pictureOf(w->style()->standardIcon(QStyle::SP_TitleBarMenuButton));
    EXPECT_NE(own, qtLogo);

    const QList<QMdiSubWindow *> children = w->mdiArea()->subWindowList();
    ASSERT_GE(children.size(), 6);
    for (QMdiSubWindow *sub : children) {
        const std::string name = sub->widget()->objectName().toStdString();
        EXPECT_EQ(pictureOf(sub->windowIcon()), own) << name;
        // What the child's frame draws in its title bar: the program's blue, not Qt's green.
        sub->showNormal();
        // A normal, sized window has its own title bar, which a maximised one does not draw; the
        // grab takes the corner where the icon sits.
        sub->resize(400, 300);
        const QImage frame = sub->grab(QRect(0, 0, 40, 30)).toImage().convertToFormat(QImage::Format_RGB32);
        // One matching pixel is enough. Each channel may differ by up to 23 from 0x2f, 0x5d and
        // 0x8a, so red may lie between 24 and 70; this leaves room for smoothing when the icon is
        // scaled.
        bool blue = false;
        for (int y = 0; y < frame.height() && !blue; ++y)
            for (int x = 0; x < frame.width() && !blue; ++x)
                blue = qAbs(qRed(frame.pixel(x, y)) - 0x2f) < 24 && qAbs(qGreen(frame.pixel(x, y)) - 0x5d) < 24
                       && qAbs(qBlue(frame.pixel(x, y)) - 0x8a) < 24;
        EXPECT_TRUE(blue) << name;
    }
    // The dialogs and windows of their own: the same icon.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The program's own windows (Qt keeps some helper widgets of its own without a parent).
        if (!QByteArray(top->metaObject()->className()).startsWith("kolvane::"))
            continue;
        EXPECT_EQ(pictureOf(top->windowIcon()), own) << top->metaObject()->className();
    }
    w->close();
}

// The desktop adds the program's name to a window's title: the titles name it once, with a
// maximised child window too ("Summary — Kolvane", not "Kolvane - [Summary] — Kolvane").
TEST_F(LookTest, TitlesNameTheProgramOnce)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Kolvane"));
    auto w = start();
    // No child is maximised yet, so the title is the bare name.
    EXPECT_EQ(titleOnTheDesktop(w.get()), QStringLiteral("Kolvane"));
    openWindows(*w);
    QMdiSubWindow *child = w->mdiArea()->subWindowList().constFirst();
    child->showMaximized();
    // Lets the main window take over the child's title before it is read; the same holds after
    // showNormal.
    QCoreApplication::processEvents();
    EXPECT_EQ(titleOnTheDesktop(w.get()), child->windowTitle() + QStringLiteral(" \u2014 Kolvane"));
    child->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(titleOnTheDesktop(w.get()), QStringLiteral("Kolvane"));

    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Untitled helpers and popups are skipped, but the main window is checked even with an
        // empty title, which reads as the bare name.
        if (top->windowTitle().isEmpty() && top != w.get())
            continue;
        // "Kolvane help" would fail: it does not end with the name, so the desktop shows "Kolvane
        // help — Kolvane", which names it twice.
        EXPECT_EQ(titleOnTheDesktop(top).count(QStringLiteral("Kolvane")), 1) << top->windowTitle().toStdString();
    }
    w->close();
}

// The help window opens inside the screen's available area, beside the window it was called
// from, also when the screen is smaller than its usual size.
TEST_F(LookTest, TheHelpWindowOpensInsideTheScreen)
{
    auto w = start();
    const QRect available = w->screen()->availableGeometry();
    // Two opposite corners. The second leaves 300 by 200 pixels for a window of 400 by 300, so the
    // main window itself reaches past the edge while the help window must not.
    for (const QPoint &where : {available.topLeft(), available.bottomRight() - QPoint(300, 200)}) {
        w->resize(400, 300);
        w->move(where);
        helpContents(*w)->trigger();
        HelpWindow *help = HelpWindow::instance();
        ASSERT_NE(help, nullptr);
        // The frame's place and size are settled by events, so they are handled before the
        // geometry is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(help->frameGeometry()))
            << help->frameGeometry().x() << "," << help->frameGeometry().y() << " " << help->frameGeometry().width()
            << "x" << help->frameGeometry().height();
        // Closed, so that the second position starts without a help window on screen.
        help->close();
    }
    w->close();
}

// One row ties a command to its icon name. The table serves twice: to create the theme's pictures
// and to compare the names afterwards.
struct CommandIcon {
    const char *window;    // the object name of the window
    const char *command;   // the object name or the text (without '&') of its action or button
    const char *themeName; // the freedesktop name asked of the desktop's theme
};

// The commands of the windows, each with the picture the desktop's theme gives it.
constexpr CommandIcon kCommandIcons[] = {
    {"VolumesWindow", "Open files", "document-open"},
    {"VolumesWindow", "Forget...", "edit-delete"},
    {"VolumesWindow", "Refresh", "view-refresh"},
    {"SearchWindow", "Tip", "dialog-information"},
    {"BrowseWindow", "Tip", "dialog-information"},
    {"BrowseWindow", "TechPanelButton", "audio-x-generic"},
    {"DuplicatesWindow", "NewSearchAction", "edit-find"},
    {"DuplicatesWindow", "DeleteMarkedAction", "edit-delete"},
    {"CollectionWindow", "PlayCollectionAction", "media-playback-start"},
    {"CollectionWindow", "SaveAsPlaylistAction", "document-save-as"},
    {"CollectionWindow", "RandomizeAction", "media-playlist-shuffle"},
    {"CollectionWindow", "CollectionPropertiesAction", "document-properties"},
    {"CollectionWindow", "Add files...", "list-add"},
    {"PlaylistWindow", "Play playlist", "media-playback-start"},
    {"MiniPlayer", "PreviousButton", "media-skip-backward"},
    {"MiniPlayer", "PlayButton", "media-playback-start"},
    {"MiniPlayer", "PauseButton", "media-playback-pause"},
    {"MiniPlayer", "StopButton", "media-playback-stop"},
    {"MiniPlayer", "NextButton", "media-skip-forward"},
    {"MiniPlayer", "CloseButton", "window-close"},
};

// Returns the first match among the widgets alive, hidden ones included. Two windows with the same
// object name could not be told apart, so windows of an earlier pass must be gone.
QWidget *windowNamed(const char *name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String(name))
            return w;
    }
    return nullptr;
}

// The icon of a window's command, and whether the command was found.
std::optional<QIcon> commandIcon(const CommandIcon &c)
{
    QWidget *window = windowNamed(c.window);
    if (!window)
        return std::nullopt;
    const QString wanted = QLatin1String(c.command);
    // Takes the text by value because remove changes it: "&Refresh" becomes "Refresh" and matches
    // the table.
    const auto named = [&wanted](const QObject *o, QString text) {
        return o->objectName() == wanted || text.remove(QLatin1Char('&')) == wanted;
    };
    // Actions are searched before buttons, and the first match decides. An action must be a
    // descendant of the window to be found.
    for (const QAction *a : window->findChildren<QAction *>()) {
        if (named(a, a->text()))
            return a->icon();
    }
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (named(b, b->text()))
            return b->icon();
    }
    // Distinct from a null icon, so the test can tell a missing command from one without a
    // picture.
    return std::nullopt;
}

// Builds the windows twice. The first pass leaves the icon theme as it is and asks only that there
// is a picture; the second also requires that the picture comes from the theme under the expected
// name.
TEST_F(LookTest, CommandsShowTheDesktopsIconsWithBuiltInPicturesWithoutATheme)
{
    QStringList names;
    for (const CommandIcon &c : kCommandIcons)
        names << QLatin1String(c.themeName);
    const QStringList places{QStringLiteral("computer"), QStringLiteral("drive-harddisk"),
                             QStringLiteral("drive-removable-media"), QStringLiteral("network-server")};
    names += places;

    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "with a theme" : "without a theme");
        // Set before the window is made, so that icons are looked up in the new theme. Declared
        // ahead of the window, it is destroyed after it, and the old theme returns when the pass
        // ends.
        std::optional<IconThemeFixture> theme;
        if (themed)
            theme.emplace(dir, names);
        auto w = start();
        openWindows(*w);
        // openWindows does not make a player; this one is found by its object name without being
        // shown.
        MiniPlayer player;

        for (const CommandIcon &c : kCommandIcons) {
            const std::optional<QIcon> icon = commandIcon(c);
            // Stops here when the command is missing, since the lines below read the optional's
            // value.
            ASSERT_TRUE(icon) << c.window << " " << c.command;
            EXPECT_FALSE(icon->isNull()) << c.window << " " << c.command;
            if (themed)
                EXPECT_EQ(icon->name(), QLatin1String(c.themeName)) << c.window << " " << c.command;
        }
        // The summary's places: the whole archive, the kinds of drive, the computers.
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("SummaryTree"));
        ASSERT_NE(tree, nullptr);
        // Without rows the loop over the summary would check nothing.
        ASSERT_GT(tree->topLevelItemCount(), 0);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QIcon icon = tree->topLevelItem(i)->icon(0);
            EXPECT_FALSE(icon.isNull()) << tree->topLevelItem(i)->text(0).toStdString();
            // Any of the four names will do, so the test does not depend on the order or number of
            // the rows.
            if (themed)
                EXPECT_TRUE(places.contains(icon.name()))
                    << tree->topLevelItem(i)->text(0).toStdString() << ": " << icon.name().toStdString();
        }
        // Clears this pass's windows, whose object names return in the next one and are looked up
        // across the whole application.
        w->closeAllChildWindows();
        w->close();
    }
}

} // namespace
