// The preferences dialog with its field sizes, and the commands "&Pack database" and
// "&Empty database" of the main window.
#include "addfiles/addfolderdialog.h"
#include "app/runregistry.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "archivetestutil.h"
#include "commands/viewcommands.h"
#include "common/archiveruns.h"
#include "import/scanfolder.h"
#include "mainwindowfixture.h"
#include "preferences/archivecommands.h"
#include "preferences/fieldsizedialog.h"
#include "preferences/preferencesdialog.h"
#include "scriptedmodals.h"
#include "search/searchwindow.h"
#include "settings/generalsettings.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "shell/systemmessagewindow.h"
#include "tagedit/reread.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ScriptedModals;

namespace {

// Runs the event loop until `done` holds (or a generous deadline passed).
void waitFor(const std::function<bool()> &done)
{
    // The 30 second limit turns a run that hangs into failed expectations in the caller. Nothing
    // is returned, so callers check their condition or its effects again afterwards.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The tests drive the real main window. Modal dialogs block the calling code, so whatever answers
// them (a ScriptedModals object or a zero timer) must be in place before the call that opens them.
class PreferencesTest : public kolvane::test::MainWindowFixture
{
protected:
    // The scripted answer lives until this method returns, so a test has to set up its own answers
    // for every dialog that follows.
    std::unique_ptr<MainWindow> start()
    {
        auto w = makeWindow();
        ScriptedModals welcome({ScriptedModals::press(QStringLiteral("&Cancel"))}); // first run's welcome
        w->runStartup();
        return w;
    }

    // Runs the preferences dialog; `act` changes it as a user would, then "&Ok" or "&Cancel".
    static bool runPreferences(MainWindow &w, const std::function<void(PreferencesDialog &)> &act,
                               const QString &button = QStringLiteral("&Ok"))
    {
        // The archive commands hand out the dialog before it is opened, which lets a timer be
        // attached to the same object that openPreferences() then runs.
        PreferencesDialog *dialog = w.views()->archiveCommands()->preferencesDialog();
        // The timer is queued first and fires inside the dialog's own event loop, because
        // openPreferences() does not return until the dialog is closed. The captures are copies,
        // so they do not depend on this stack frame.
        QTimer::singleShot(0, dialog, [dialog, act, button] {
            if (act)
                act(*dialog);
            // The text is compared with its ampersand, so "Ok" without it would match no button,
            // and the dialog would stay open with nobody to close it.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text() == button)
                    b->click();
        });
        // True after "&Ok" and false after "&Cancel"; the tests assert this result to be sure that
        // the intended button was pressed.
        return w.views()->archiveCommands()->openPreferences();
    }

    // GoogleTest's ASSERT macros need a function returning void, so a wrong object name is
    // reported here through EXPECT_NE with the name in the message.
    template <typename T>
    static T *child(QWidget &parent, const char *name)
    {
        T *found = parent.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A field-size change: the new number typed into "Set new fieldsize", then the answer to the
    // question; the question's text is collected.
    static QList<ScriptedModals::Step> changeTo(int width, const QString &answer, QStringList *questions)
    {
        // The two steps are used up in order: the size dialog first, then the question. When the
        // width is unchanged no question comes, so that case needs its own one-step script.
        return {[width](QWidget *modal) {
                    auto *dialog = qobject_cast<FieldSizeDialog *>(modal);
                    ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
                    dialog->widthEdit()->setValue(width);
                    // Accepting is queued so that the dialog closes after this step has returned,
                    // not while the step is still working on it.
                    QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
                },
                ScriptedModals::press(answer, questions)};
    }
};

// Pressing "&Ok" without touching anything must leave the settings in effect as they were,
// although the dialog writes its values to the file.
TEST_F(PreferencesTest, AFreshProfileConfirmedUnchangedKeepsEveryEffect)
{
    auto w = start();
    // This has to be a copy: it is compared with the window's settings after the dialog has
    // applied its values.
    const GeneralSettings before = w->generalSettings();
    QStringList pages;
    QString shown;
    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        pages = d.pageNames();
        shown = d.currentPageName();
    }));
    EXPECT_EQ(pages, (QStringList{"General", "Confirmations", "Formats", "MP3", "Ogg Vorbis", "Monkey's Audio",
                                  "File Organizer", "Player", "Adjust field sizes"}));
    EXPECT_EQ(shown, QStringLiteral("General"));
    EXPECT_EQ(w->generalSettings(), before);
    // The file is opened after "&Ok" and read directly, so these checks cover what was stored,
    // while the ones on generalSettings() cover what the running window uses.
    SettingsStore store(settingsFile());
    for (QLatin1String key : {keys::CONFIRM_DELETE, keys::CONFIRM_DELETE_IF_IN_COLLECTIONS, keys::CONFIRM_MASS_UPDATE,
                              keys::CONFIRM_RENAME_FILES, keys::CONFIRM_ORGANIZE_FILES, keys::SEARCH_REFRESH_PICKLISTS})
        EXPECT_EQ(store.readRegInt(key), 1) << key.data();
    for (QLatin1String key :
         {keys::BROWSE_WINDOW_STARTUP, keys::MP3_PRIMARY_TAG, keys::OGG_USE_ID3, keys::MAC_PRIMARY_TAG,
          keys::DISKORG_REPLACE_DELETE_ILLEGAL_CHARACTERS, keys::DISKORG_DELETE_ILLEGAL_CHARACTERS})
        EXPECT_EQ(store.readRegInt(key), 0) << key.data();
    EXPECT_EQ(w->generalSettings().mp3PrimaryTag, 0);
    EXPECT_TRUE(w->generalSettings().searchRefreshPicklists);
    EXPECT_FALSE(w->generalSettings().diskOrgReplaceDeleteIllegalCharacters);
    w->close();
}

// Covers three paths through the dialog: bad stored values corrected on display, a cancelled
// change, and an accepted change that includes one value the dialog must reject.
TEST_F(PreferencesTest, OkAppliesAtOnceCancelWritesNothingAndAnIllegalCharacterIsNotStored)
{
    {
        // The values go in before start(), so the window meets them at startup, and the block ends
        // this store before the window uses the same file.
        SettingsStore store(settingsFile());
        store.writeRegString(keys::DISKORG_REPLACE_WITH_CHARACTER, QStringLiteral("_"));
        store.writeRegString(keys::MAC_PRIMARY_TAG, QStringLiteral("7"));        // out of range: first item
        store.writeRegString(keys::CONFIRM_RENAME_FILES, QStringLiteral("yes")); // malformed: default on
    }
    auto w = start();

    // Cancel: nothing written, nothing changed.
    ASSERT_FALSE(runPreferences(
        *w, [&](PreferencesDialog &d) { child<QCheckBox>(d, "RefreshPickListsBox")->setChecked(false); },
        QStringLiteral("&Cancel")));
    EXPECT_TRUE(w->generalSettings().searchRefreshPicklists);
    // A stored 0 would show that the box unticked before "&Cancel" had reached the file; any other
    // reading is accepted here.
    EXPECT_NE(SettingsStore(settingsFile()).readRegInt(keys::SEARCH_REFRESH_PICKLISTS), 0);

    // The three starting values are all wrong answers, so the checks below fail if the dialog's
    // callback does not run.
    bool enablingFollows = false;
    int macShown = -1;
    bool renameShown = false;
    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        // What the dialog shows for the two bad values is read first, before any control is
        // changed.
        macShown = child<QComboBox>(d, "MacTagCombo")->currentIndex();
        renameShown = child<QCheckBox>(d, "ConfirmRenameBox")->isChecked();
        child<QCheckBox>(d, "RefreshPickListsBox")->setChecked(false);
        child<QCheckBox>(d, "ConfirmDeleteBox")->setChecked(false);
        child<QComboBox>(d, "OggTagCombo")->setCurrentIndex(1);
        child<QComboBox>(d, "Mp3TagCombo")->setCurrentIndex(1);
        auto *repair = child<QCheckBox>(d, "RepairNamesBox");
        auto *replace = child<QRadioButton>(d, "ReplaceRadio");
        auto *combo = child<QComboBox>(d, "ReplaceWithCombo");
        // The radios only while the box is ticked; the character only while replacing.
        const bool offState = !replace->isEnabled() && !combo->isEnabled();
        // One tick is expected to enable both controls: the replace radio is already the chosen
        // one, so the character combo becomes usable with it.
        repair->setChecked(true);
        const bool onState = replace->isEnabled() && replace->isChecked() && combo->isEnabled();
        // Choosing "delete" takes the choice away from the replace radio, and the combo must be
        // disabled again. The result joins all three states: box off, replacing, deleting.
        child<QRadioButton>(d, "DeleteRadio")->setChecked(true);
        enablingFollows = offState && onState && !combo->isEnabled();
        // A slash separates folders in a path, so it cannot be part of a file name. Qt lets code
        // set the text of a disabled combo, so the dialog still has to reject it on "&Ok".
        combo->setEditText(QStringLiteral("/"));
    }));
    EXPECT_TRUE(enablingFollows);
    EXPECT_EQ(macShown, 0);
    EXPECT_TRUE(renameShown);
    const GeneralSettings &s = w->generalSettings();
    EXPECT_FALSE(s.searchRefreshPicklists);
    EXPECT_FALSE(s.confirmDelete);
    EXPECT_TRUE(s.oggUseId3);
    EXPECT_EQ(s.mp3PrimaryTag, 1);
    EXPECT_TRUE(s.diskOrgReplaceDeleteIllegalCharacters);
    EXPECT_FALSE(s.diskOrgReplaceIllegalCharacters); // delete them
    // The underscore written at the top of the test is still in effect: the rejected slash neither
    // replaced it nor cleared it.
    EXPECT_EQ(s.diskOrgReplaceWithCharacter, QLatin1Char('_'));
    SettingsStore store(settingsFile());
    EXPECT_EQ(store.readRegInt(keys::SEARCH_REFRESH_PICKLISTS), 0);
    EXPECT_EQ(store.readRegInt(keys::DISKORG_DELETE_ILLEGAL_CHARACTERS), 1);
    EXPECT_EQ(store.readRegString(keys::DISKORG_REPLACE_WITH_CHARACTER), QStringLiteral("_"));
    // The stored "7" has become 0 although the test did not touch this combo: "&Ok" writes back
    // the first item that was shown in its place.
    EXPECT_EQ(store.readRegInt(keys::MAC_PRIMARY_TAG), 0);

    // A legal character is stored.
    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        // Deleting was stored by the previous run, so replacing has to be chosen again before a
        // character makes sense.
        child<QRadioButton>(d, "ReplaceRadio")->setChecked(true);
        child<QComboBox>(d, "ReplaceWithCombo")->setEditText(QStringLiteral("-"));
    }));
    EXPECT_EQ(w->generalSettings().diskOrgReplaceWithCharacter, QLatin1Char('-'));
    EXPECT_TRUE(w->generalSettings().diskOrgReplaceIllegalCharacters);
    w->close();
}

// The command is free text with a %f placeholder, and it must pass through the dialog and the file
// unaltered.
TEST_F(PreferencesTest, ThePlayerPageShowsTheStoredEnqueueCommandAndOkStoresAnEditedOne)
{
    SettingsStore(settingsFile()).writeRegString(keys::PLAYER_ENQUEUE_COMMAND, QStringLiteral("qmmp --enqueue %f"));
    auto w = start();

    QString shown;
    bool onPage = false;
    ASSERT_FALSE(runPreferences(
        *w,
        [&](PreferencesDialog &d) {
            auto *edit = child<QLineEdit>(d, "EnqueueCommandEdit");
            shown = edit->text();
            // The page widget has the page's name as its object name, so being its descendant
            // proves that the field sits on the Player page.
            onPage = child<QWidget>(d, "Player")->isAncestorOf(edit);
            edit->setText(QStringLiteral("other"));
        },
        QStringLiteral("&Cancel")));
    EXPECT_EQ(shown, QStringLiteral("qmmp --enqueue %f"));
    EXPECT_TRUE(onPage);
    // "other" was typed and then cancelled, so a new store must still read the original command.
    EXPECT_EQ(SettingsStore(settingsFile()).readRegString(keys::PLAYER_ENQUEUE_COMMAND),
              QStringLiteral("qmmp --enqueue %f"));

    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        child<QLineEdit>(d, "EnqueueCommandEdit")->setText(QStringLiteral("vlc --one-instance --playlist-enqueue %f"));
    }));
    EXPECT_EQ(SettingsStore(settingsFile()).readRegString(keys::PLAYER_ENQUEUE_COMMAND),
              QStringLiteral("vlc --one-instance --playlist-enqueue %f"));
    w->close();
}

// The tick boxes and the add dialog share the same stored choice. The test starts from MP3 and
// Monkey's Audio, tries a cancelled change, then a real one, and ends with every format ticked.
TEST_F(PreferencesTest, TheFormatsPageListsTheFourFormatsAndATickChangesTheStoredScanChoice)
{
    {
        // With the "all" key at 0 the single keys decide, so the page should show the ticks true,
        // false, true, false in the order of the names below.
        SettingsStore store(settingsFile());
        store.writeValues({{keys::ADD_FILES_FORMATS_ALL, 0},
                           {keys::ADD_FILES_FORMATS_MP3, 1},
                           {keys::ADD_FILES_FORMATS_OGG, 0},
                           {keys::ADD_FILES_FORMATS_MONKEY, 1},
                           {keys::ADD_FILES_FORMATS_WAVE, 0}},
                          QString());
    }
    auto w = start();
    // The expected texts and ticks further down follow the order of this array.
    const char *names[] = {"ScanMp3Box", "ScanOggBox", "ScanMonkeyBox", "ScanWaveBox"};
    QStringList texts;
    QList<bool> ticks;
    bool onPage = false;
    ASSERT_FALSE(runPreferences(
        *w,
        [&](PreferencesDialog &d) {
            for (const char *name : names) {
                auto *box = child<QCheckBox>(d, name);
                texts << box->text();
                ticks << box->isChecked();
            }
            onPage = child<QWidget>(d, "Formats")->isAncestorOf(child<QCheckBox>(d, "ScanOggBox"));
            // This tick is cancelled below, so the stored Ogg value has to remain 0.
            child<QCheckBox>(d, "ScanOggBox")->setChecked(true);
        },
        QStringLiteral("&Cancel")));
    EXPECT_EQ(texts, (QStringList{"MP3 (.mp3)", "Ogg Vorbis (.ogg)", "Monkey's Audio (.ape, .mac)", "WAV (.wav)"}));
    EXPECT_EQ(ticks, (QList<bool>{true, false, true, false}));
    EXPECT_TRUE(onPage);
    EXPECT_EQ(SettingsStore(settingsFile()).readRegInt(keys::ADD_FILES_FORMATS_OGG), 0);

    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        // From MP3 and Monkey's Audio, adding Ogg and dropping MP3 leaves Ogg and Monkey's Audio,
        // which is the pair expected in the keys and in the add dialog's masks.
        child<QCheckBox>(d, "ScanOggBox")->setChecked(true);
        child<QCheckBox>(d, "ScanMp3Box")->setChecked(false);
    }));
    SettingsStore store(settingsFile());
    EXPECT_EQ(store.readRegInt(keys::ADD_FILES_FORMATS_MP3), 0);
    EXPECT_EQ(store.readRegInt(keys::ADD_FILES_FORMATS_OGG), 1);
    EXPECT_EQ(store.readRegInt(keys::ADD_FILES_FORMATS_MONKEY), 1);
    EXPECT_EQ(store.readRegInt(keys::ADD_FILES_FORMATS_WAVE), 0);
    EXPECT_EQ(store.readRegInt(keys::ADD_FILES_FORMATS_ALL), 0);
    // The add dialog, made before, looks for the new choice.
    AddFolderDialog *add = w->views()->addFilesDialog();
    QStringList masks;
    // run() blocks while the add dialog is open, so the timer is queued beforehand. It reads the
    // masks once the dialog is running and then rejects it, so nothing is added.
    QTimer::singleShot(0, add, [add, &masks] {
        masks = add->masks();
        add->reject();
    });
    add->run();
    EXPECT_EQ(masks, masksOfFormats(int(AddFormat::Ogg) | int(AddFormat::Monkey)));

    // Every format ticked is the add dialog's "All formats".
    ASSERT_TRUE(runPreferences(*w, [&](PreferencesDialog &d) {
        for (const char *name : names)
            child<QCheckBox>(d, name)->setChecked(true);
    }));
    // The four single ticks together must also set the "all" key, which was 0 until now.
    EXPECT_EQ(SettingsStore(settingsFile()).readRegInt(keys::ADD_FILES_FORMATS_ALL), 1);
    w->close();
}

// A resize touches three places that must agree: the declared column type in the database, the
// width shown on the page and the width kept by the main window.
TEST_F(PreferencesTest, AFieldSizeChangesAtOnceBehindItsQuestionAndWaitsForRuns)
{
    auto w = start();
    ArchiveRow row = kolvane::test::sampleRow(1);
    // Ninety characters give the row a long value that must come through the column change
    // unshortened.
    row.artist = QString(90, QLatin1Char('a'));
    appendRow(w->connection(), row);
    PreferencesDialog *d = w->views()->archiveCommands()->preferencesDialog();
    const int initial = w->columnWidths().artist;
    // The test relies on 140 being a real change. If it were the width already, the question would
    // not be asked and the scripted answers would be left over.
    ASSERT_NE(initial, 140);

    // The widths are shown from the main window.
    ASSERT_TRUE(runPreferences(*w, {}, QStringLiteral("&Cancel")) == false);
    EXPECT_EQ(d->shownWidth(QStringLiteral("Artist")), QString::number(initial));

    // "No": nothing changes.
    QStringList questions;
    {
        // Nothing left in the script proves that both the size dialog and the question appeared.
        ScriptedModals answers(changeTo(140, QStringLiteral("&No"), &questions));
        d->changeFieldSize(QStringLiteral("Artist"));
        EXPECT_EQ(answers.remaining(), 0);
    }
    EXPECT_EQ(questions, QStringList{QStringLiteral(
                             "The new fieldsize for \"Artist\" will be 140. Continue and make the change?")});
    EXPECT_EQ(w->columnWidths().artist, initial);
    EXPECT_EQ(kolvane::test::declaredType(w->connection(), QStringLiteral("dArtist")),
              QStringLiteral("CHAR(%1)").arg(initial));

    // "Yes": the column, the page and the main window's width change; the rows stay.
    {
        ScriptedModals answers(changeTo(140, QStringLiteral("&Yes"), nullptr));
        d->changeFieldSize(QStringLiteral("Artist"));
        EXPECT_EQ(answers.remaining(), 0);
    }
    EXPECT_EQ(w->columnWidths().artist, 140);
    EXPECT_EQ(d->shownWidth(QStringLiteral("Artist")), QStringLiteral("140"));
    EXPECT_EQ(kolvane::test::declaredType(w->connection(), QStringLiteral("dArtist")), QStringLiteral("CHAR(140)"));
    Statement artist(w->connection(), QStringLiteral("select dArtist from maindata where id = 1"));
    ASSERT_TRUE(artist.next());
    EXPECT_EQ(artist.toText(0), row.artist);
    // In SQLite an unfinished select keeps its table in use, so it is reset before the next column
    // is changed.
    artist.reset();

    // The same width again: no question.
    {
        // The size dialog is accepted with the width it shows. The single title recorded proves
        // that no question followed. The slot is called by name because the step receives a plain
        // QWidget.
        ScriptedModals answers(
            {[](QWidget *modal) { QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection); }});
        d->changeFieldSize(QStringLiteral("Artist"));
        EXPECT_EQ(answers.titles, QStringList{QStringLiteral("Set new fieldsize")});
    }
    // 0 and 201 cannot be entered.
    d->fieldSizeDialog()->widthEdit()->setValue(0);
    EXPECT_EQ(d->fieldSizeDialog()->width(), 1);
    // The edit limits what is set to its range of 1 to 200: the 0 above became 1, and 201 becomes
    // 200. width() here is the entered number, not the dialog's size on screen.
    d->fieldSizeDialog()->widthEdit()->setValue(201);
    EXPECT_EQ(d->fieldSizeDialog()->width(), 200);

    // Changed, then the preferences cancelled: the column stays resized.
    ASSERT_FALSE(runPreferences(
        *w,
        [&](PreferencesDialog &dialog) {
            // These answers are set up inside the callback, because the size dialog and its
            // question open on top of the preferences dialog that is already running.
            ScriptedModals answers(changeTo(120, QStringLiteral("&Yes"), nullptr));
            dialog.changeFieldSize(QStringLiteral("Label"));
        },
        QStringLiteral("&Cancel")));
    EXPECT_EQ(w->columnWidths().driveLabel, 120);
    EXPECT_EQ(kolvane::test::declaredType(w->connection(), QStringLiteral("dDriveLabel")), QStringLiteral("CHAR(120)"));

    // While organizing, re-reading or adding runs: refused with a message, nothing asked.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // An optional allows one claim to be taken per pass. Both are destroyed at the end of the
        // pass, which releases the claim, as the anyRunning() check after the loop confirms.
        std::optional<RunRegistry::Claim> organizing;
        std::optional<RunRegistry::Claim> rereading;
        if (run == 0)
            organizing.emplace(RunKind::Organizing);
        else
            rereading.emplace(RunKind::Rereading);
        QStringList shown;
        // Two answers for two refusals: one message from the dialog's own path and one from the
        // direct call below. The count of 1, then 2, shows that each call gives exactly one
        // message.
        ScriptedModals answers(
            {ScriptedModals::press(QStringLiteral("OK"), &shown), ScriptedModals::press(QStringLiteral("OK"), &shown)});
        d->changeFieldSize(QStringLiteral("Title"));
        EXPECT_EQ(shown, QStringList{archiveRunActiveText()});
        // The command refuses by itself as well, so the rule does not depend on the dialog having
        // checked first.
        EXPECT_FALSE(w->views()->archiveCommands()->resizeColumnFromPreferences(QStringLiteral("dTitle"), 150));
        EXPECT_EQ(shown.size(), 2);
    }
    EXPECT_NE(w->columnWidths().title, 150);
    EXPECT_FALSE(RunRegistry::anyRunning());
    w->close();
}

// A child window that will not close (as a window whose run cannot stop at once).
class StubbornWindow : public QWidget
{
public:
    bool mayClose = false;

protected:
    // Ignoring the close event makes QWidget::close() return false and leaves the window open. The
    // test sets mayClose later to get rid of it.
    void closeEvent(QCloseEvent *event) override
    {
        if (mayClose)
            event->accept();
        else
            event->ignore();
    }
};

// Packing needs the database to itself, so it asks, closes the child windows and goes on only if
// they all closed. The three parts take the "No", the refusal and the success.
TEST_F(PreferencesTest, PackingClosesTheWindowsAndIsRefusedWhenOneStaysOpen)
{
    auto w = start();
    for (int i = 1; i <= 300; ++i)
        appendRow(w->connection(), kolvane::test::sampleRow(i));
    // Deleting 290 of the 300 rows leaves unused pages in the SQLite file, which gives the packing
    // something to reclaim.
    w->connection().exec(QStringLiteral("delete from maindata where id > 10"));
    // Taken after the delete and compared after packing: the ten remaining rows must be unchanged.
    const QStringList rows = kolvane::test::dumpRows(w->connection());
    ArchiveCommands *commands = w->views()->archiveCommands();

    // "No": nothing happens, the windows stay.
    w->views()->openSearchWindow();
    {
        ScriptedModals answers({ScriptedModals::press(QStringLiteral("&No"))});
        EXPECT_FALSE(commands->packDatabase());
    }
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);

    // A window that does not close: the exclusive-rights message, nothing packed.
    auto *stubborn = new StubbornWindow;
    w->addChildWindow(stubborn);
    QStringList texts;
    {
        ScriptedModals answers({ScriptedModals::press(QStringLiteral("&Yes"), &texts),
                                ScriptedModals::press(QStringLiteral("OK"), &texts)});
        EXPECT_FALSE(commands->packDatabase());
    }
    // This must be fatal, because the next lines index into the list.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Kolvane needs to close all windows to perform this operation. Other instances "
                                       "of Kolvane must be closed, continue?"));
    EXPECT_EQ(texts[1], QStringLiteral("Kolvane: Exclusive rights to the database is needed. Are there more "
                                       "instances of Kolvane running?"));
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1); // the search window closed, the stubborn one not
    stubborn->mayClose = true;
    EXPECT_TRUE(w->closeAllChildWindows());
    // Objects handed to deleteLater() are normally deleted by the event loop, which is not running
    // here. Sending the events by hand clears them before new windows are opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The windows close, the archive is packed from the menu's action.
    w->views()->openSearchWindow();
    w->views()->openBrowseWindow();
    texts.clear();
    {
        ScriptedModals answers({ScriptedModals::press(QStringLiteral("&Yes"), &texts),
                                ScriptedModals::press(QStringLiteral("OK"), &texts)});
        w->views()->archiveCommands()->packAction()->trigger();
        // Packing goes on after trigger() returns, and its result box comes at the end. Waiting
        // for both conditions keeps the scripted answers alive until that box has been pressed.
        waitFor([&] { return !commands->isRunning() && answers.remaining() == 0; });
        EXPECT_EQ(answers.remaining(), 0);
    }
    EXPECT_EQ(texts.value(1), QStringLiteral("Database packed successfully."));
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(kolvane::test::dumpRows(w->connection()), rows);
    Statement freePages(w->connection(), QStringLiteral("PRAGMA freelist_count"));
    ASSERT_TRUE(freePages.next());
    // SQLite counts its unused pages here, and a packed file has none.
    EXPECT_EQ(freePages.toInt(0), 0);
    w->close();
}

TEST_F(PreferencesTest, PackingClosesItsMessageWindowBeforeTellingTheResult)
{
    auto w = start();
    for (int i = 1; i <= 20; ++i)
        appendRow(w->connection(), kolvane::test::sampleRow(i));
    w->connection().exec(QStringLiteral("delete from maindata where id > 10"));
    // The stay-on-top message window must not cover the result box and its OK button.
    QStringList texts;
    // Empty means that the result box was not reached, which is kept apart from the message window
    // being hidden at that moment.
    std::optional<bool> messageWindowShownWithResult;
    const ScriptedModals::Step pressOk = ScriptedModals::press(QStringLiteral("OK"), &texts);
    {
        // The second step looks at the message window before pressing OK, while the result box is
        // still open. pressOk is built outside because the step wraps it.
        ScriptedModals answers({ScriptedModals::press(QStringLiteral("&Yes"), &texts), [&](QWidget *modal) {
                                    messageWindowShownWithResult = w->systemMessageWindow()->isVisible();
                                    pressOk(modal);
                                }});
        // True means that packing was started; the result is told later, so the test still has to
        // wait.
        EXPECT_TRUE(w->views()->archiveCommands()->packDatabase());
        waitFor([&] { return !w->views()->archiveCommands()->isRunning() && answers.remaining() == 0; });
        EXPECT_EQ(answers.remaining(), 0);
    }
    EXPECT_EQ(texts.value(1), QStringLiteral("Database packed successfully."));
    ASSERT_TRUE(messageWindowShownWithResult.has_value());
    EXPECT_FALSE(*messageWindowShownWithResult);
    EXPECT_EQ(w->systemMessageWindow()->text(), QStringLiteral("Packing database")); // it was shown
    EXPECT_FALSE(w->systemMessageWindow()->isVisible());
    w->close();
}

// Emptying needs "&Yes" to both questions. The first part stops at the second question and the
// second part goes through.
TEST_F(PreferencesTest, EmptyingAsksTwiceAndKeepsTheCollections)
{
    auto w = start();
    for (int i = 1; i <= 5; ++i)
        appendRow(w->connection(), kolvane::test::sampleRow(i));
    // The collection gets files 1 and 2 as members, so the counts at the end can tell memberships
    // apart from the collection itself.
    w->connection().exec(QStringLiteral("insert into SubColl (dName) values ('Best');"
                                        "insert into SubCollD (dSubCollectionId, dDataId) values (1, 1), (1, 2)"));
    // The rows were added directly to the database, so the main window is told to count them
    // again.
    w->updateFileCount();
    ArchiveCommands *commands = w->views()->archiveCommands();
    QStringList texts;
    {
        ScriptedModals answers({ScriptedModals::press(QStringLiteral("&Yes"), &texts),
                                ScriptedModals::press(QStringLiteral("&No"), &texts)});
        commands->emptyDatabase();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Delete every entry in the database (Collections will also be "
                                                 "deleted) ?"),
                                  QStringLiteral("Empty database, Are you sure?")}));
    // Saying "No" to the second question must leave all five files, even though the first was
    // answered with "Yes".
    EXPECT_EQ(w->fileCount(), 5);
    {
        ScriptedModals answers(
            {ScriptedModals::press(QStringLiteral("&Yes")), ScriptedModals::press(QStringLiteral("&Yes"))});
        w->views()->archiveCommands()->emptyAction()->trigger();
        waitFor([&] { return !commands->isRunning(); });
    }
    EXPECT_EQ(w->fileCountPanelText(), QStringLiteral("Files in archive: 0"));
    // Three subselects in one row, so a single next() delivers every count.
    Statement counts(w->connection(),
                     QStringLiteral("select (select count(*) from maindata), (select count(*) from SubCollD), "
                                    "(select count(*) from SubColl)"));
    ASSERT_TRUE(counts.next());
    EXPECT_EQ(counts.toInt(0), 0);
    EXPECT_EQ(counts.toInt(1), 0);
    // The files and both memberships are gone, while the collection's own row is still there.
    EXPECT_EQ(counts.toInt(2), 1);
    w->close();
}

} // namespace
