// The add-files dialog and the adding progress window.
#include "addfiles/addfolderdialog.h"
#include "addfiles/addingprogressdialog.h"
#include "modalanswerer.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {
// Works the add-files dialog and the progress window as a user would, by setting boxes and
// clicking buttons, then checks the widgets and the stored settings. A dialog test builds its own
// TempSettings, whose store lies in a fresh temporary directory, so it starts from first-run
// defaults. Where the dialog runs modally, the clicks are queued on timers before run() blocks.
// The progress window is shown without blocking, and its question goes to a callback.
struct TempSettings {
    QTemporaryDir dir;
    // Must stay below dir: members are built in declaration order and the path needs the
    // directory. On destruction the store goes first, then its folder.
    SettingsStore store{dir.path() + QStringLiteral("/Kolvane.conf")};
};
} // namespace

TEST(AddFolderDialog, EnablingFollowsTheChoices)
{
    TempSettings s;
    AddFolderDialog d(s.store);
    EXPECT_TRUE(d.allDrivesButton()->isChecked());
    EXPECT_FALSE(d.folderEdit()->isEnabled());
    EXPECT_FALSE(d.browseButton()->isEnabled());
    EXPECT_FALSE(d.subfoldersBox()->isEnabled());
    d.folderButton()->setChecked(true);
    EXPECT_TRUE(d.folderEdit()->isEnabled());
    EXPECT_TRUE(d.browseButton()->isEnabled());
    EXPECT_TRUE(d.subfoldersBox()->isEnabled());
    // A first run accepts every format; the single formats wait while "All formats" is checked.
    EXPECT_TRUE(d.formatBox(0)->isChecked());
    EXPECT_FALSE(d.formatBox(1)->isEnabled());
    // The masks do not match the box numbers one to one: box 3 stands for both MAC and APE, so WAV
    // belongs to box 4.
    EXPECT_EQ(d.masks(), QStringList({"MP3", "OGG", "MAC", "APE", "WAV"}));
    d.formatBox(0)->setChecked(false);
    EXPECT_TRUE(d.formatBox(1)->isEnabled());
    d.formatBox(3)->setChecked(true);
    EXPECT_EQ(d.masks(), QStringList({"MAC", "APE"}));
}

TEST(AddFolderDialog, ChoicesAreStoredAndRestored)
{
    TempSettings s;
    {
        AddFolderDialog d(s.store);
        d.folderButton()->setChecked(true);
        d.subfoldersBox()->setChecked(false);
        d.formatBox(0)->setChecked(false);
        d.formatBox(1)->setChecked(true);
        d.formatBox(4)->setChecked(true);
        // The dialog is destroyed right after this, so the second one can learn the choices from
        // the store alone.
        d.storeChoices();
    }
    EXPECT_EQ(s.store.readRegInt(QStringLiteral("ADDFILES_SEARCHTYPE")), 1);
    EXPECT_EQ(s.store.readRegInt(QStringLiteral("ADDFILES_INCLUDE_SUB")), 0);
    EXPECT_EQ(s.store.readRegInt(QStringLiteral("ADD_FILES_FORMATS_ALL")), 0);
    EXPECT_EQ(s.store.readRegInt(QStringLiteral("ADD_FILES_FORMATS_WAVE")), 1);
    AddFolderDialog again(s.store);
    EXPECT_TRUE(again.folderButton()->isChecked());
    EXPECT_FALSE(again.subfoldersBox()->isChecked());
    EXPECT_EQ(again.masks(), QStringList({"MP3", "WAV"}));
}

TEST(AddFolderDialog, SearchNeedsAFolderAndRemembersIt)
{
    TempSettings s;
    AddFolderDialog d(s.store);
    d.folderButton()->setChecked(true);
    // Browse... takes its folder from this callback, so no folder picker has to be answered.
    d.chooseFolder = [](QWidget *, const QString &) { return QStringLiteral("/music/new"); };
    // An empty folder: the information box, the dialog stays; then Browse... and Search.
    ModalAnswerer answerer({{QStringLiteral("OK"), {}}});
    int mode = -1;
    // run() blocks in its own event loop, so the clicks are queued first. The inner timer starts
    // once the first Search click has returned, after the answerer has closed the information box.
    QTimer::singleShot(0, &d, [&] {
        d.searchButton()->click();
        QTimer::singleShot(100, &d, [&] {
            EXPECT_TRUE(d.isVisible());
            d.browseButton()->click();
            d.searchButton()->click();
        });
    });
    mode = d.run();
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("You have to choose a folder first. Press the \"Browse\" button."));
    // The subfolders box was not touched, so this also shows that it is ticked on a first run.
    EXPECT_EQ(mode, AddFolderDialog::FolderWithSubfolders);
    EXPECT_EQ(d.folder(), QStringLiteral("/music/new"));
    EXPECT_EQ(s.store.readRegString(QStringLiteral("SEARCH_PATH")), QStringLiteral("/music/new"));
    // Shown again: the stored folder is in the edit; all drives gives mode 1.
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.folderEdit()->text(), QStringLiteral("/music/new"));
        d.allDrivesButton()->setChecked(true);
        d.searchButton()->click();
    });
    // The folder is still in the edit, yet the all-drives choice decides the mode.
    EXPECT_EQ(d.run(), AddFolderDialog::FlatOrAllDrives);
    EXPECT_TRUE(d.allDrives());
}

TEST(AddingProgressDialog, ShowsTheRunAndAsksBeforeCancelling)
{
    AddingProgressDialog w;
    w.show();
    AddMediumText medium{QStringLiteral("Removable"), QStringLiteral("/media/usb"), QStringLiteral("USB"),
                         QStringLiteral("ABCD1234")};
    AddCounts mirrored;
    w.countsShown = [&](const AddCounts &c) { mirrored = c; };
    // The counts are found, added, invalid and already in the archive: 12 = 7 + 2 + 3. Four
    // different numbers make a swapped label show up.
    showAddProgress(w, AddCounts{12, 7, 2, 3}, &medium);
    EXPECT_EQ(w.labelText(QStringLiteral("Media type:")), QStringLiteral("Removable"));
    EXPECT_EQ(w.labelText(QStringLiteral("Drive Letter:")), QStringLiteral("/media/usb"));
    EXPECT_EQ(w.labelText(QStringLiteral("Serial no:")), QStringLiteral("ABCD1234"));
    EXPECT_EQ(w.labelText(QStringLiteral("Volumelabel:")), QStringLiteral("USB"));
    EXPECT_EQ(w.labelText(QStringLiteral("Files found:")), QStringLiteral("12"));
    EXPECT_EQ(w.labelText(QStringLiteral("Files added")), QStringLiteral("7"));
    EXPECT_EQ(w.labelText(QStringLiteral("Invalid files:")), QStringLiteral("2"));
    EXPECT_EQ(w.labelText(QStringLiteral("Files already in archive:")), QStringLiteral("3"));
    EXPECT_EQ(mirrored.found, 12);

    QStringList asked;
    bool answer = false;
    // The answer is captured by reference, so changing the variable changes what the next click
    // gets.
    w.question = [&](const QString &q) {
        asked << q;
        return answer;
    };
    w.cancelButton()->click();
    EXPECT_TRUE(w.isRunning()); // "No": goes on
    EXPECT_TRUE(w.isVisible());
    answer = true;
    w.cancelButton()->click();
    EXPECT_EQ(w.state(), AddProgress::State::Cancelled);
    EXPECT_FALSE(w.isVisible());
    // Two clicks, two questions: a "No" does not silence the next one.
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Do you wish to cancel the operation and stop adding files?")));
}
