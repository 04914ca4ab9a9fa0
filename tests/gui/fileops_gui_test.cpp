// The rename window, the File Organizer with its preview, and "Undo last file operation" in the
// main window, over real files and a real archive.
#include "../fileops/fileopsfixture.h"
#include "archive/archiverepair.h"
#include "commands/viewcommands.h"
#include "fileops/editfileformatdialog.h"
#include "fileops/filecommands.h"
#include "fileops/fileorganizerdialog.h"
#include "fileops/fileprogressui.h"
#include "fileops/organizerpreviewdialog.h"
#include "fileops/predefinedformatsdialog.h"
#include "fileops/renamedialog.h"
#include "modalanswerer.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

using namespace kolvane;
using namespace kolvane::gui;
using namespace kolvane::test;

// Paths in failure messages as text (the name is the one gtest looks for).
inline void PrintTo(const QString &text, std::ostream *out) // NOLINT(readability-identifier-naming)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Runs the event loop until `done` holds (at most a minute: a deadline, not a measure).
template <typename Predicate>
bool waitUntil(Predicate done)
{
    QDeadlineTimer deadline(60000);
    // Events are processed in short slices with a 1 ms sleep between them, so queued calls from a
    // worker arrive without a busy loop. The condition is tested once more after the loop, so one
    // that comes true right at the deadline still counts.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Counts a window's runFinished() signals.
struct RunsEnded {
    // A template, so that one counter serves both the rename window and the organizer, which each
    // have a runFinished() signal.
    template <typename Window>
    explicit RunsEnded(Window &w)
    {
        // The connection has no context object and captures this, so the counter must stay in
        // place and outlive the runs it counts.
        QObject::connect(&w, &Window::runFinished, [this] { ++count; });
    }
    bool waitFor(int n = 1)
    {
        // Compares the count and not a fresh signal, so a run that ended before the wait began is
        // not missed. The counter has to be made before the run starts.
        return waitUntil([&] { return count >= n; });
    }
    int count = 0;
};

} // namespace

TEST(RenameWindow, PreviewFollowsTheFormatAndRenameKeepsRowsInStep)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    // Both files get the title "Hello", so with format "%1" they want Hello.MP3 and Hello.mp3. The
    // extension keeps its case, and the two names differ in nothing else.
    const int a = lib.add(QStringLiteral("m/x.MP3"), tagged(QStringLiteral("Abba"), QStringLiteral("Hello")));
    const int b = lib.add(QStringLiteral("m/y.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("Hello")));
    const int c = lib.add(QStringLiteral("m/z.mp3"), tagged(QStringLiteral("Abba"), QString()));
    int asked = 0;
    RenameDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    // Stands in for the confirmation and keeps the number it was asked about. That number is 3
    // below, so the row without a new name is counted too.
    s.confirm = [&asked](int count) {
        asked = count;
        return true;
    };
    RenameDialog dialog(s);
    EXPECT_EQ(dialog.formatEdit()->text(), QStringLiteral("%1 - %2")); // no stored format yet
    dialog.setRows(lib.rows({a, b, c}));
    dialog.show();
    dialog.formatEdit()->setText(QStringLiteral("%1"));
    ASSERT_EQ(dialog.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("Hello.MP3"));
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(1), QString()); // no title: no new name

    // Connected before the run is started, since the run works in the background and could end
    // before a later connection.
    RunsEnded ended(dialog);
    dialog.renameFiles();
    ASSERT_TRUE(ended.waitFor());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(dialog.changed());
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/m/Hello.MP3"));
    // Hello.mp3 counts as taken by Hello.MP3, so new names are compared without regard to case.
    // The row keeps its old path, in step with the file that was not renamed.
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/m/y.mp3")); // its new name was taken
    EXPECT_EQ(lib.pathOf(c), lib.root + QStringLiteral("/m/z.mp3"));
    // Only the clash is reported. The file without a title is passed over silently, as it had no
    // new name to fail with.
    EXPECT_EQ(dialog.messages(),
              QStringLiteral("Couldn't rename file to: ") + lib.root + QStringLiteral("/m/Hello.mp3"));
    EXPECT_EQ(dialog.list()->topLevelItem(0)->text(0), QStringLiteral("Hello.MP3"));
    EXPECT_EQ(store.readRegString(keys::RENAME_FORMAT), QStringLiteral("%1"));

    // An empty format is stored and refused with a message.
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
    // The empty text replaces the stored "%1" even though the run is refused, so the setting
    // follows the field and not the last successful run.
    dialog.formatEdit()->clear();
    dialog.renameFiles();
    EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Select a format.")});
    EXPECT_EQ(store.readRegString(keys::RENAME_FORMAT), QString());
}

// 1.mp3 -> "2.mp3" while 2.mp3 -> "3.mp3": no replace question, both renamed, each row at its
// own file, no message.
TEST(RenameWindow, ChainOfNewNamesIsRenamedWithoutAskingToReplace)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    // The titles are "2" and "3", so the new name of the first file is the present name of the
    // second. Renaming them one by one in this order would meet a file that is about to move away.
    const int one = lib.add(QStringLiteral("m/1.mp3"), tagged(QStringLiteral("A"), QStringLiteral("2")));
    const int two = lib.add(QStringLiteral("m/2.mp3"), tagged(QStringLiteral("A"), QStringLiteral("3")));
    // The contents are kept from before the run. Comparing them by row afterwards shows that each
    // row followed its own file, which the paths alone would not show if the two were swapped.
    const QByteArray first = readFile(lib.pathOf(one));
    const QByteArray second = readFile(lib.pathOf(two));
    RenameDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    s.confirm = [](int) { return true; };
    RenameDialog dialog(s);
    dialog.setRows(lib.rows({one, two}));
    dialog.show();
    dialog.formatEdit()->setText(QStringLiteral("%1"));
    // No question is expected. The answerer is there so that a replace question would be answered
    // and its caption recorded, which fails the check below instead of leaving the test stuck in a
    // dialog.
    ModalAnswerer yes({{QStringLiteral("&Yes"), QString()}});
    RunsEnded ended(dialog);
    dialog.renameFiles();
    ASSERT_TRUE(ended.waitFor());
    EXPECT_TRUE(yes.captions.isEmpty()) << yes.captions.join(u' ').toStdString();
    EXPECT_EQ(dialog.messages(), QString());
    EXPECT_EQ(lib.pathOf(one), lib.root + QStringLiteral("/m/2.mp3"));
    EXPECT_EQ(lib.pathOf(two), lib.root + QStringLiteral("/m/3.mp3"));
    EXPECT_EQ(readFile(lib.pathOf(one)), first);
    EXPECT_EQ(readFile(lib.pathOf(two)), second);
}

TEST(FileOrganizer, PreviewShowsThePlanAndOrganizeRunsIt)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    const int a = lib.add(QStringLiteral("in/a.mp3"),
                          tagged(QStringLiteral("Abba"), QStringLiteral("Fernando"), QStringLiteral("Arrival")));
    // The artist ".." gives no usable folder name. This file must end up in the messages and stay
    // where it is, and must not stop the other one.
    const int b = lib.add(QStringLiteral("in/b.mp3"), tagged(QStringLiteral(".."), QStringLiteral("Nowhere")));
    FileOrganizerDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    s.confirm = [](int) { return true; };
    int changed = 0;
    s.archiveChanged = [&changed] { ++changed; };
    FileOrganizerDialog dialog(s);
    dialog.setSelection([a, b] { return QList<int>{a, b}; });
    dialog.show();
    EXPECT_TRUE(dialog.copyButton()->isChecked()); // the defaults: copy, selected files
    EXPECT_FALSE(dialog.removeEmptyBox()->isEnabled());
    // Removing emptied folders makes sense only when files leave them, so the box is enabled by
    // choosing move and disabled for copy.
    dialog.moveButton()->click();
    EXPECT_TRUE(dialog.removeEmptyBox()->isEnabled());
    dialog.removeEmptyBox()->setChecked(true);
    dialog.folderButton(FolderChoice::ArtistAlbum)->click();
    dialog.nameButton(NameChoice::ArtistTitle)->click();
    const QString base = lib.root + QStringLiteral("/Music");
    // The folder is made before it is set, because a base that does not exist is refused when the
    // run starts.
    QDir().mkpath(base);
    dialog.setBaseFolder(base);
    // Each choice is stored at once, not when the run starts. The stored numbers are part of the
    // settings format: 1 for move and 1 for the artist and album folder.
    EXPECT_EQ(store.readRegString(keys::DISK_ORG_BASE_DIR), base);
    EXPECT_EQ(store.readRegInt(keys::DISK_ORG_ACTION), 1);
    EXPECT_EQ(store.readRegInt(keys::DISK_ORG_FOLDER_NAME), 1);

    // Pressing "&Organize!" in the modal preview leads on to the run, so the one wait below covers
    // both the preview and the moving of the files.
    ModalAnswerer go({{QStringLiteral("&Organize!"), QString()}});
    RunsEnded ended(dialog);
    dialog.preview();
    ASSERT_TRUE(ended.waitFor());
    EXPECT_EQ(go.captions, QStringList{QStringLiteral("File Organizer - Preview")});
    QTreeWidget *list = dialog.previewDialog()->list();
    // The list holds only files that can be moved. The second file has no target and therefore
    // appears in the preview's messages, not as a row.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), base + QStringLiteral("/Abba/Arrival/Abba - Fernando.mp3"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), lib.root + QStringLiteral("/in/a.mp3"));
    EXPECT_TRUE(dialog.previewDialog()->messages().contains(QStringLiteral("Couldn't create folder ")));

    EXPECT_EQ(lib.pathOf(a), base + QStringLiteral("/Abba/Arrival/Abba - Fernando.mp3"));
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/in/b.mp3"));
    EXPECT_TRUE(dialog.organized());
    // The callback comes once for the run; without it, other views of the archive would not learn
    // of the new paths.
    EXPECT_EQ(changed, 1);
    // The message says what was wrong with the name, not the folder it would have made.
    EXPECT_TRUE(dialog.messages().contains(QStringLiteral("Couldn't create folder for ") + lib.root
                                           + QStringLiteral("/in/b.mp3: only dots and spaces in the artist \"..\"")))
        << dialog.messages().toStdString();

    // Its " Description" link opens the description window.
    auto *box = dialog.findChild<QTextBrowser *>(QStringLiteral("OrganizerMessages"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->toHtml().contains(QStringLiteral("href=\"description\"")));
    ModalAnswerer close({{QStringLiteral("&Close"), QString()}});
    // Emitting the signal does the work of a click on the link, without having to find its place
    // in the laid out text.
    emit box->anchorClicked(QUrl(QStringLiteral("description")));
    EXPECT_EQ(close.captions, QStringList{QStringLiteral("File Organizer - error messages")});
    EXPECT_TRUE(close.texts.value(0).contains(QStringLiteral("Couldn't remove folder")));

    // No base folder: the run is refused with the message.
    dialog.setBaseFolder(QString());
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
    // The refusal is a modal message inside organizeNow(), so its text can be checked right after
    // the call, with no run to wait for.
    dialog.organizeNow();
    EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Please select a valid parent folder.")});
}

TEST(FileCommandsInMainWindow, RenameFromTheMainWindowIsUndoneFromItsToolsMenu)
{
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf"));
    {
        // The store is closed by the end of this scope, so the values are in place before the main
        // window reads the same file. With the rename confirmation off, the only later question is
        // that of the undo.
        SettingsStore store(settingsFile);
        store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive")));
        store.writeRegInt(keys::CONFIRM_RENAME_FILES, 0);
    }
    MainWindowOptions options;
    options.settingsFile = settingsFile;
    options.temporaryFolder = dir.path();
    // Startup is held back from show() and run by hand below, when an answerer is ready for the
    // welcome dialog that would otherwise block.
    options.startOnShow = false;
    MainWindow w(options);
    w.show();
    {
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
        w.runStartup();
    }
    // A file archived in the main window's archive.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/music");
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/x.mp3"), QByteArray("not really audio"));
    // A row stores a path together with its disk, not the plain path. Both parts come from the
    // drive list, and rowFullPath() puts them together again in the check at the end.
    const PathMedium m = mediumOfPath(w.driveList(), folder + QStringLiteral("/x.mp3"));
    ArchiveRow row = tagged(QStringLiteral("Abba"), QStringLiteral("Waterloo"));
    row.path = m.storedPath;
    row.diskId = m.diskId;
    const int id = appendRow(w.connection(), row);

    FileCommands *files = w.views()->fileCommands();
    ASSERT_NE(files, nullptr);
    QMenu *tools = nullptr;
    for (QAction *a : w.menuBar()->actions())
        if (a->text() == QStringLiteral("&Tools"))
            tools = a->menu();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->actions().contains(files->organizerAction()));
    EXPECT_TRUE(tools->actions().contains(files->undoAction()));
    // The action is not kept current by itself here; it is refreshed on request, so every look at
    // its state after a change made outside it needs this call first.
    files->updateUndoAction();
    EXPECT_FALSE(files->undoAction()->isEnabled());

    RenameDialog *rename = files->renameDialog();
    rename->setRows(readRowsById(w.connection(), {id}));
    // %0 is the artist and %1 the title, so x.mp3 becomes "Abba - Waterloo.mp3".
    rename->formatEdit()->setText(QStringLiteral("%0 - %1"));
    RunsEnded renamed(*rename);
    rename->renameFiles();
    ASSERT_TRUE(renamed.waitFor());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Abba - Waterloo.mp3")));
    files->updateUndoAction();
    EXPECT_TRUE(files->undoAction()->isEnabled());

    ModalAnswerer yes({{QStringLiteral("&Yes"), QString()}});
    files->undoAction()->trigger();
    // The question has been answered within trigger(), so the undo run exists by now. It works in
    // the background, hence the wait that follows.
    ASSERT_NE(files->undoRun(), nullptr);
    ASSERT_TRUE(waitUntil([files] { return files->undoRun()->hasFinished(); }));
    ASSERT_EQ(yes.texts.size(), 1);
    // Only the start is compared, as the part in the brackets is not fixed.
    EXPECT_TRUE(yes.texts.at(0).startsWith(QStringLiteral("Undo the renaming of 1 file (")))
        << yes.texts.at(0).toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/x.mp3")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Abba - Waterloo.mp3")));
    // The undo has to put back the archive row as well as the file, so the path built from the row
    // is compared too.
    EXPECT_EQ(rowFullPath(readRowsById(w.connection(), {id}).value(0), mountedVolumesOf(w.driveList())),
              folder + QStringLiteral("/x.mp3"));
    EXPECT_FALSE(files->undoAction()->isEnabled());
}

TEST(FormatDialogs, SemicolonsArePulledOutOfAPastedFormatOneMessageEach)
{
    EditFileFormatDialog dialog;
    dialog.setFormat(QStringLiteral("%0"));
    dialog.show();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    // Two answers are queued because "a;b;c" has two semicolons and each brings its own message,
    // both while setText() is still running.
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}, {QStringLiteral("OK"), QString()}});
    dialog.formatEdit()->setText(QStringLiteral("a;b;c"));
    EXPECT_EQ(dialog.format(), QStringLiteral("abc"));
    EXPECT_EQ(ok.texts, (QStringList{QStringLiteral("; (semi-colon) cannot be used in a format."),
                                     QStringLiteral("; (semi-colon) cannot be used in a format.")}));
    // The button is off right after semicolons were pulled out, although "abc" is left. The next
    // edit without one turns it on again, and an empty field turns it off.
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.formatEdit()->insert(QStringLiteral("d"));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.formatEdit()->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
}

TEST(FormatDialogs, PredefinedListIsReadChosenFromAndWrittenBackOnEveryClose)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Kolvane.conf")));
    // The stored list is one string with a semicolon after each entry, which is why a format must
    // not contain one. "junk" gives no entry, and it is gone from the string that is written back.
    store.writeRegString(keys::RENAME_FORMAT_PREDEFINED, QStringLiteral("%0 - %1;%1;junk"));
    PredefinedFormatsDialog dialog(&store);
    // "&Ok" with no entry focused, then "&Cancel": nothing chosen, the list written back.
    ModalAnswerer answers({{QStringLiteral("&Ok"), QString()},
                           {QStringLiteral("OK"), QString()},
                           {QStringLiteral("&Cancel"), QString()}});
    EXPECT_EQ(dialog.choose(), QString());
    EXPECT_EQ(answers.texts.value(1), QStringLiteral("Select a format first."));
    ASSERT_EQ(dialog.list()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("Artist - Title"));
    EXPECT_EQ(store.readRegString(keys::RENAME_FORMAT_PREDEFINED), QStringLiteral("%0 - %1;%1;"));

    // Runs inside the event loop of choose(), when the list has been filled again. Entry 1 is
    // "%1", and taking it ends the dialog with that format as the result.
    QTimer::singleShot(50, &dialog, [&dialog] {
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
        dialog.takeFocused();
    });
    EXPECT_EQ(dialog.choose(), QStringLiteral("%1"));
}

TEST(FileOrganizer, ReplaceQuestionShowsBothFilesAndReturnsTheAnswer)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("x.mp3"));
    const QString incoming = dir.filePath(QStringLiteral("y.mp3"));
    // The sizes are picked for both ways of writing them: 9500 / 1024 = 9.277, shown as "9.28
    // KiB", while 12 stays below 1024 and is shown in bytes.
    writeFile(existing, QByteArray(9500, 'x'));
    writeFile(incoming, QByteArray(12, 'y'));
    PlannedFile file;
    file.target = existing;
    file.source = incoming;
    // Asked from the window thread itself, the question is asked in place.
    FileRunTask run(nullptr, QStringLiteral("Moving files..."), QStringLiteral("Cancel moving files?"));
    FileProgressUi ui(run.task(), &run, nullptr);
    // Two steps for two separate questions, the second being the call of askReplace() further
    // down.
    ModalAnswerer all({{QStringLiteral("Yes to &all"), QString()}, {QStringLiteral("&Cancel"), QString()}});
    EXPECT_EQ(ui.askReplace(file), ReplaceAnswer::YesToAll);
    ASSERT_EQ(all.captions, QStringList{QStringLiteral("Confirm file replace")});
    EXPECT_TRUE(all.texts.at(0).contains(QStringLiteral("This folder already contains a file named 'x.mp3'.")));
    EXPECT_TRUE(all.texts.at(0).contains(existing + QStringLiteral("\n9.28 KiB, "))) << all.texts.at(0).toStdString();
    EXPECT_TRUE(all.texts.at(0).contains(incoming + QStringLiteral("\n12 bytes, ")));
    // "&Cancel" also stops the run.
    EXPECT_EQ(ui.askReplace(file), ReplaceAnswer::Cancel);
    // step() returns false to tell the worker to stop. The cancel is remembered by the interface
    // object, so the run ends even though the step itself has nothing to ask.
    EXPECT_FALSE(ui.step(0, 1, incoming, existing));
}

namespace {

enum class Operation { Rename, Organize, Undo };
// The two Esc values press the same key and differ only in the answer to the question that
// follows. CloseWindow and Quit cancel without any question.
enum class CancelWay { EscOnProgress, EscAnsweredNo, CloseProgress, CloseWindow, Quit };

struct CancelCase {
    const char *name;
    Operation operation;
    CancelWay way;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// CancelCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const CancelCase &c, std::ostream *out) // NOLINT(readability-identifier-naming)
{
    *out << c.name;
}

constexpr int kFiles = 12;
// The hook gets the number of files done, so at 4 the files with index 0 to 3 are finished and
// eight of the twelve are left.
constexpr int kHeldAt = 4; // the run is held before its fifth file

// Holds a run on its worker before the file kHeldAt until release(): the test cancels in the
// middle of the run, whatever the speed of the machine.
class HeldRun
{
public:
    HeldRun()
    {
        // The hook runs on the worker thread. It first reports that the point is reached and then
        // blocks at the gate; the other way round the test would wait for a report that never
        // comes. It is one hook for the whole process, so a single HeldRun may exist at a time.
        FileProgressUi::stepHook() = [this](qsizetype done) {
            if (done != kHeldAt)
                return;
            m_reached.release();
            m_gate.acquire();
        };
    }
    ~HeldRun()
    {
        // Releasing first lets the worker go on if a failed ASSERT left the test early. The hook
        // is then cleared, because it captures this object.
        release();
        FileProgressUi::stepHook() = {};
    }
    bool waitReached()
    {
        // Polls the semaphore instead of blocking on it, since the worker may need the window
        // thread's event loop before it gets to the held file.
        return waitUntil([this] { return m_reached.available() > 0; });
    }
    void release()
    {
        // Only one permit is ever given, so an explicit release() followed by the destructor does
        // no harm. Both are called on the test's thread, so a plain bool is enough.
        if (!m_released)
            m_gate.release();
        m_released = true;
    }

private:
    QSemaphore m_reached;
    QSemaphore m_gate;
    bool m_released = false;
};

// A main window over an archive of kFiles real files in a temporary folder.
class CancelRun : public ::testing::TestWithParam<CancelCase>
{
protected:
    void SetUp() override
    {
        const QString settingsFile = dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf"));
        {
            // Written and closed before the main window opens the same file. With both
            // confirmations off, the only questions left are the one before an undo and the one
            // about cancelling, and the test counts on exactly those.
            SettingsStore store(settingsFile);
            store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive")));
            store.writeRegInt(keys::CONFIRM_RENAME_FILES, 0);
            store.writeRegInt(keys::CONFIRM_ORGANIZE_FILES, 0);
        }
        MainWindowOptions options;
        options.settingsFile = settingsFile;
        options.temporaryFolder = dir.path();
        options.startOnShow = false;
        main = std::make_unique<MainWindow>(options);
        main->show();
        {
            // The welcome dialog would block runStartup(), so its answer is ready beforehand and
            // the answerer is gone again before the test makes its own.
            ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}});
            main->runStartup();
        }
        root = QFileInfo(dir.path()).canonicalFilePath();
        music = root + QStringLiteral("/music");
        base = root + QStringLiteral("/sorted");
        QDir().mkpath(music);
        QDir().mkpath(base);
        for (int i = 0; i < kFiles; ++i) {
            // Two digits with a leading zero, from f00 to f11, so that order by name is also order
            // by number.
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString path = music + u'/' + name + QStringLiteral(".mp3");
            // Each file is filled with its own path, so all contents differ. Equal contents would
            // give equal hashes, and a lost file could then hide behind a doubled one.
            writeFile(path, path.toUtf8().repeated(50));
            const PathMedium m = mediumOfPath(main->driveList(), path);
            // The title is "T" plus the name, so format "%1" turns f00.mp3 into Tf00.mp3, which
            // clashes with no existing file.
            ArchiveRow row = tagged(QStringLiteral("Abba"), QStringLiteral("T") + name);
            row.path = m.storedPath;
            row.diskId = m.diskId;
            row.driveLabel = m.label;
            row.driveTypeNo = m.typeCode;
            ids << appendRow(main->connection(), row);
        }
        // Only the hashes are kept, sorted, without their paths, so they can be compared after the
        // files have been renamed or moved.
        before = sortedValues(hashesBelow(root + QStringLiteral("/music")));
    }

    FileCommands &files() { return *main->views()->fileCommands(); }

    // Renames every file after its title, to the end.
    void renameAll(RenameDialog &dialog)
    {
        dialog.setRows(readRowsById(main->connection(), ids));
        dialog.show();
        dialog.formatEdit()->setText(QStringLiteral("%1"));
        // Waits for the end of the run, so that a complete operation is there to be undone.
        RunsEnded ended(dialog);
        dialog.renameFiles();
        ASSERT_TRUE(ended.waitFor());
    }

    // The path of each row's file now.
    QStringList rowPaths()
    {
        QStringList paths;
        // The test pairs entry i with file number i, so the rows have to come in the order of the
        // ids.
        for (const ArchiveRow &row : readRowsById(main->connection(), ids))
            paths << rowFullPath(row, mountedVolumesOf(main->driveList()));
        return paths;
    }

    // Members are destroyed in reverse order, so the main window and its open archive go before
    // the temporary folder is removed. Keep this declared ahead of the window.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;
    QString root;
    QString music;
    QString base;
    QList<int> ids;
    QList<QByteArray> before;
};

} // namespace

// A rename, organize or undo run cancelled in its middle (through Esc or the close button of its
// progress window, answering its question, by closing its window, or by quitting) stops there:
// the files done so far stay done with their rows, no file is lost, doubled or left under a
// temporary name, every row names its file, the archive passes its check, and the windows close.
// Answering the question "No" lets the run go on to the end.
TEST_P(CancelRun, MidRunFilesAndRowsStayInStep)
{
    const CancelCase c = GetParam();
    const bool goesOn = c.way == CancelWay::EscAnsweredNo;
    // Only the two ways through the progress window bring up the question. An answer queued for
    // one that never comes would stay over and fail the check of remaining().
    const bool asks = goesOn || c.way == CancelWay::EscOnProgress || c.way == CancelWay::CloseProgress;
    QList<ModalAnswerer::Step> answers;
    QDialog *window = nullptr;
    if (c.operation == Operation::Undo) {
        // The preparing rename has to finish before HeldRun is installed, or it would stop at its
        // own fifth file and wait for ever.
        renameAll(*files().renameDialog());
        files().renameDialog()->close();
        answers << ModalAnswerer::Step{QStringLiteral("&Yes"), QString()}; // undo the renaming?
    }
    if (asks)
        answers << ModalAnswerer::Step{goesOn ? QStringLiteral("&No") : QStringLiteral("&Yes"), QString()}; // cancel?
    // The answers are queued in the order the questions come, the undo's first. Both objects are
    // needed before any run starts: the undo asks within undoLast(), and the hook must be set
    // before the worker takes its first step.
    ModalAnswerer answerer(answers);
    HeldRun held;

    FileRunTask *run = nullptr;
    switch (c.operation) {
    case Operation::Rename: {
        RenameDialog *rename = files().renameDialog();
        rename->setRows(readRowsById(main->connection(), ids));
        rename->show();
        rename->formatEdit()->setText(QStringLiteral("%1"));
        // Returns with the run still going on its worker, so run() can be fetched and watched from
        // here.
        rename->renameFiles();
        run = rename->run();
        window = rename;
        break;
    }
    case Operation::Organize: {
        FileOrganizerDialog *organizer = files().organizerDialog();
        organizer->setSelection([this] { return ids; });
        organizer->show();
        organizer->moveButton()->click();
        organizer->folderButton(FolderChoice::Artist)->click();
        // With the names kept and one folder for each artist, f00.mp3 goes to
        // /sorted/Abba/f00.mp3.
        organizer->nameButton(NameChoice::Keep)->click();
        organizer->setBaseFolder(base);
        organizer->organizeNow();
        run = organizer->run();
        window = organizer;
        break;
    }
    case Operation::Undo:
        files().undoLast();
        run = files().undoRun();
        break;
    }
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(held.waitReached());
    // The worker is blocked in the hook now, so everything up to held.release() happens in the
    // middle of the run.
    EXPECT_TRUE(run->isRunning());
    FileProgressWindow *progress = run->progressWindow();
    switch (c.way) {
    case CancelWay::EscOnProgress:
    case CancelWay::EscAnsweredNo:
        ASSERT_TRUE(waitUntil([progress] { return progress->isVisible(); }));
        // Posted, not sent: the key is handled by the event loop inside the next wait, so the
        // modal question it opens does not block this line. The queue takes ownership of the
        // event.
        QCoreApplication::postEvent(progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        break;
    case CancelWay::CloseProgress:
        ASSERT_TRUE(waitUntil([progress] { return progress->isVisible(); }));
        progress->close();
        break;
    case CancelWay::CloseWindow:
        ASSERT_NE(window, nullptr);
        window->close();
        break;
    case CancelWay::Quit:
        main->close();
        break;
    }
    if (goesOn) {
        // Waits until "&No" has been pressed and the question is gone. Checking wasCancelled() any
        // earlier would pass simply because nobody had answered yet.
        ASSERT_TRUE(waitUntil([&answerer] { return answerer.remaining() == 0 && !QApplication::activeModalWidget(); }));
        EXPECT_FALSE(run->wasCancelled());
    } else {
        // The cancel has to be recorded before the worker is let go, or it could start on the
        // fifth file and the count below would be wrong.
        ASSERT_TRUE(waitUntil([run] { return run->wasCancelled(); }));
    }
    // A window that was told to close must stay until its run is over, since the run still reports
    // to it. An undo has no window of its own.
    EXPECT_TRUE(window == nullptr || window->isVisible()) << "the window waits for its run";
    held.release();
    ASSERT_TRUE(waitUntil([run] { return run->hasFinished(); }));
    // After the run, the held back close is carried out for CloseWindow and Quit. When only the
    // run was cancelled or went on, the window stays open.
    if (window)
        ASSERT_TRUE(waitUntil([&] { return asks ? window->isVisible() : !window->isVisible(); }));
    if (c.way == CancelWay::Quit)
        EXPECT_TRUE(waitUntil([this] { return !main->isVisible(); }));
    else
        EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(answerer.remaining(), 0) << answerer.captions.join(u'|').toStdString();
    // Looks at the last text because an undo has its own question recorded before this one.
    if (asks)
        EXPECT_EQ(answerer.texts.value(answerer.texts.size() - 1).startsWith(QStringLiteral("Cancel ")), true)
            << answerer.texts.join(u'|').toStdString();

    // The message must appear when the run was cut short and be absent when it went on to the end.
    if (c.operation == Operation::Organize)
        EXPECT_EQ(files().organizerDialog()->messages().contains(QStringLiteral("Organizing stopped")), !goesOn);

    // Exactly as many files as came before the held one were worked on; each row names its file.
    const QStringList paths = rowPaths();
    ASSERT_EQ(paths.size(), kFiles);
    int moved = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString original = music + u'/' + name + QStringLiteral(".mp3");
        EXPECT_TRUE(QFileInfo::exists(paths.at(i))) << paths.at(i).toStdString();
        // Where a finished file should be. For f00 that is music/Tf00.mp3 after a rename,
        // sorted/Abba/f00.mp3 after organizing, and music/f00.mp3 after an undo.
        const QString expectedDone = c.operation == Operation::Rename ? music + QStringLiteral("/T") + name + ".mp3"
                                     : c.operation == Operation::Organize
                                         ? base + QStringLiteral("/Abba/") + name + ".mp3"
                                         : original;
        // Where an untouched file should be. Before an undo the files carry their new names, so
        // one left over is still Tf00.mp3.
        const QString expectedLeft = c.operation == Operation::Undo ? music + QStringLiteral("/T") + name + ".mp3"
                                                                    : original;
        // Counts the finished files without asking which they are: a rename held at 4 has done f00
        // to f03, while an undo, working backwards, has done f11 to f08.
        moved += paths.at(i) == expectedDone ? 1 : 0;
        EXPECT_TRUE(paths.at(i) == expectedDone || paths.at(i) == expectedLeft) << paths.at(i).toStdString();
    }
    // (Undo goes from the last file back.)
    EXPECT_EQ(moved, goesOn ? kFiles : kHeldAt);
    // Nothing lost, nothing doubled, nothing left under a temporary name.
    QMap<QString, QByteArray> now = hashesBelow(music);
    // The keys are full paths and the two folders lie side by side, so joining the maps cannot
    // overwrite an entry.
    const QMap<QString, QByteArray> sorted = hashesBelow(base);
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        now.insert(it.key(), it.value());
    // A lost file would leave one hash fewer, a doubled one a hash more, and a damaged one a
    // different hash.
    EXPECT_EQ(sortedValues(now), before);
    // The paths on disk must be exactly those in the rows. A file left under a temporary name
    // would be an extra key that no row names.
    EXPECT_EQ(QSet<QString>(now.keyBegin(), now.keyEnd()), QSet<QString>(paths.begin(), paths.end()));

    // A connection of its own opens the same archive by path, so the check does not go through the
    // one the window has been using.
    Connection check;
    check.open(main->connection().path());
    SilentArchiveUi silent;
    EXPECT_TRUE(testArchive(check, silent, TestMode::Silent));
}

// The undo has no CloseWindow case, as it sets no window and that branch requires one. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, CancelRun,
    ::testing::Values(CancelCase{"RenameEsc", Operation::Rename, CancelWay::EscOnProgress},
                      CancelCase{"RenameCloseProgress", Operation::Rename, CancelWay::CloseProgress},
                      CancelCase{"RenameCloseWindow", Operation::Rename, CancelWay::CloseWindow},
                      CancelCase{"RenameQuit", Operation::Rename, CancelWay::Quit},
                      CancelCase{"OrganizeEsc", Operation::Organize, CancelWay::EscOnProgress},
                      CancelCase{"OrganizeEscAnsweredNo", Operation::Organize, CancelWay::EscAnsweredNo},
                      CancelCase{"OrganizeCloseProgress", Operation::Organize, CancelWay::CloseProgress},
                      CancelCase{"OrganizeCloseWindow", Operation::Organize, CancelWay::CloseWindow},
                      CancelCase{"OrganizeQuit", Operation::Organize, CancelWay::Quit},
                      CancelCase{"UndoEsc", Operation::Undo, CancelWay::EscOnProgress},
                      CancelCase{"UndoEscAnsweredNo", Operation::Undo, CancelWay::EscAnsweredNo},
                      CancelCase{"UndoQuit", Operation::Undo, CancelWay::Quit}),
    [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

// The run asks its replace question on the window thread and waits for the answer; "&Cancel"
// stops the run before anything moved.
TEST(FileOrganizer, ReplaceQuestionOfTheRunIsAnsweredInTheWindow)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    const int a = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("Fernando")));
    // This file has no clash at its target. That it stays too shows that "&Cancel" stops the whole
    // run and does not merely skip the file asked about.
    const int b = lib.add(QStringLiteral("in/b.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    const QString base = lib.root + QStringLiteral("/Music");
    QDir().mkpath(base + QStringLiteral("/Abba"));
    // Takes the place where a.mp3 would go, which forces the question. The contents are compared
    // at the end to show that nothing was written over.
    writeFile(base + QStringLiteral("/Abba/a.mp3"), QByteArray("already there"));
    FileOrganizerDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    FileOrganizerDialog dialog(s);
    dialog.setSelection([a, b] { return QList<int>{a, b}; });
    dialog.show();
    dialog.moveButton()->click();
    dialog.folderButton(FolderChoice::Artist)->click();
    dialog.nameButton(NameChoice::Keep)->click();
    dialog.setBaseFolder(base);
    // The question is raised by the worker but shown on this thread, so it is answered while the
    // wait below runs the event loop.
    ModalAnswerer cancel({{QStringLiteral("&Cancel"), QString()}});
    RunsEnded ended(dialog);
    dialog.organizeNow();
    ASSERT_TRUE(ended.waitFor());
    EXPECT_EQ(cancel.captions, QStringList{QStringLiteral("Confirm file replace")});
    EXPECT_TRUE(dialog.messages().contains(QStringLiteral("Organizing stopped"))) << dialog.messages().toStdString();
    EXPECT_EQ(lib.pathOf(a), lib.root + QStringLiteral("/in/a.mp3"));
    EXPECT_EQ(lib.pathOf(b), lib.root + QStringLiteral("/in/b.mp3"));
    EXPECT_EQ(readFile(base + QStringLiteral("/Abba/a.mp3")), QByteArray("already there"));
}

// The base folder can be typed: the typed folder is made absolute ("~" and relative paths are
// below the home folder) and cleaned; one that is no folder is refused with the message, and the
// field and the stored setting keep what was typed.
TEST(FileOrganizer, TypedBaseFolderIsTakenCheckedAndKept)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    const int a = lib.add(QStringLiteral("in/a.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("Fernando")));
    QDir().mkpath(lib.root + QStringLiteral("/Music/Sorted"));
    QDir().mkpath(lib.root + QStringLiteral("/Other/Place"));
    writeFile(lib.root + QStringLiteral("/plain.txt"), QByteArray("not a folder"));
    const QByteArray home = qgetenv("HOME");
    // QDir::homePath() follows HOME on Unix, so "~" and relative paths now lead into the library
    // folder. The variable belongs to the whole process and is put back at the end.
    qputenv("HOME", QFile::encodeName(lib.root));
    FileOrganizerDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    FileOrganizerDialog dialog(s);
    dialog.setSelection([a] { return QList<int>{a}; });
    dialog.show();
    dialog.moveButton()->click();
    dialog.folderButton(FolderChoice::Artist)->click();
    dialog.nameButton(NameChoice::Keep)->click();

    // The order matters, as one dialog and one file go through all cases. The two refused ones
    // leave the file in /in; the third moves it to /Music/Sorted/Abba and the fourth on from there
    // to /Other/Place/Abba.
    const struct {
        QString typed;
        QString base; // empty: refused
    } cases[] = {
        {lib.root + QStringLiteral("/nowhere"), QString()},
        {lib.root + QStringLiteral("/plain.txt"), QString()},
        {QStringLiteral("~/Music//Sorted/"), lib.root + QStringLiteral("/Music/Sorted")},
        {QStringLiteral("Other/./Place"), lib.root + QStringLiteral("/Other/Place")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit *field = dialog.baseEdit();
        field->clear();
        field->setFocus();
        for (const QChar ch : c.typed) {
            // The text is typed key by key, because setText() would not make QLineEdit emit
            // textEdited() and so would not act like a user. The field inserts the text of the
            // event, so the key code matters little.
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(field->text(), c.typed);
        const QString before = lib.pathOf(a);
        // Needed for the refused cases. In the accepted ones it must stay unused, which is checked
        // through its captions.
        ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
        RunsEnded ended(dialog);
        dialog.organizeNow();
        // A refused folder starts no run, so this branch must not wait for the end of one; it
        // would sit out the full minute and fail.
        if (c.base.isEmpty()) {
            EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Please select a valid parent folder.")});
            EXPECT_EQ(field->text(), c.typed);
            EXPECT_EQ(store.readRegString(keys::DISK_ORG_BASE_DIR), c.typed);
            EXPECT_EQ(lib.pathOf(a), before);
            continue;
        }
        ASSERT_TRUE(ended.waitFor());
        EXPECT_TRUE(ok.captions.isEmpty()) << ok.texts.join(u'|').toStdString();
        // An accepted folder is written back in its clean form to both the field and the setting:
        // "~/Music//Sorted/" becomes the library folder plus /Music/Sorted.
        EXPECT_EQ(field->text(), c.base);
        EXPECT_EQ(store.readRegString(keys::DISK_ORG_BASE_DIR), c.base);
        EXPECT_EQ(lib.pathOf(a), c.base + QStringLiteral("/Abba/a.mp3"));
    }
    qputenv("HOME", home);
}

// "Filename" and "New filename" start wide enough for typical names, every column for its
// caption; a width the user chose stays when the next set of files comes.
TEST(RenameWindow, NameColumnsShowTheNamesAndKeepTheUsersWidths)
{
    Library lib;
    SettingsStore store(lib.root + QStringLiteral("/config/Kolvane.conf"));
    GeneralSettings general;
    const QString name = QStringLiteral("07 - Dancing Queen (Remastered 2001).mp3");
    const int a = lib.add(u"m/" + name, tagged(QStringLiteral("Abba"), QStringLiteral("Dancing Queen (Live 1979)")));
    const int b = lib.add(QStringLiteral("m/b.mp3"), tagged(QStringLiteral("Abba"), QStringLiteral("SOS")));
    RenameDialog::Services s;
    s.connection = &lib.db;
    s.settings = &store;
    s.general = &general;
    s.drives = [&lib] { return lib.drives; };
    RenameDialog dialog(s);
    // The format is set before the rows, so the new names already exist when the columns get their
    // first widths.
    dialog.formatEdit()->setText(QStringLiteral("%0 - %1"));
    dialog.setRows(lib.rows({a, b}));
    dialog.show();
    QTreeWidget *list = dialog.list();
    QHeaderView *header = list->header();
    const QFontMetrics metrics(list->font());
    EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance(name));
    EXPECT_GE(header->sectionSize(1),
              metrics.horizontalAdvance(QStringLiteral("Abba - Dancing Queen (Live 1979).mp3")));
    // The captions are measured with the header's own font, which need not be the font of the
    // list.
    for (int column = 0; column < list->columnCount(); ++column)
        EXPECT_GE(header->sectionSize(column),
                  QFontMetrics(header->font()).horizontalAdvance(list->headerItem()->text(column)))
            << list->headerItem()->text(column).toStdString();
    EXPECT_TRUE(header->stretchLastSection());

    // Stands for a width dragged by the user. The rows then come in another order and the window
    // is hidden and shown, and none of these steps may fit the column to its names again.
    header->resizeSection(0, 150);
    dialog.hide();
    dialog.setRows(lib.rows({b, a}));
    dialog.show();
    EXPECT_EQ(header->sectionSize(0), 150);
}
