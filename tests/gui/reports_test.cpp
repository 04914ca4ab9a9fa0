// The summary window and the export of result lists from the main window.
#include "../export/readback.h"

#include "archive/archiverow.h"
#include "archive/recordaccess.h"
#include "commands/viewcommands.h"
#include "export/exportdialog.h"
#include "heldrun.h"
#include "lists/resultlist.h"
#include "maintenance/summarywindow.h"
#include "modalanswerer.h"
#include "pdftableexporter.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/mdiclientarea.h"
#include "volumes/volumefileswindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;
using kolvane::test::readBack;
using kolvane::test::readFile;
using kolvane::test::waitUntil;
using kolvane::test::writeFile;

namespace {

// The values are chosen to trouble the export formats: a letter outside ASCII, quotes with a comma
// for CSV, and markup that HTML and XML have to escape. The last is plain.
const QStringList &artists()
{
    static const QStringList a{QStringLiteral("Édith Piaf"), QStringLiteral("He said \"hi\", twice"),
                               QStringLiteral("<b>&amp;</b>"), QStringLiteral("Zed")};
    return a;
}

// Each test gets its own temporary folder with settings, archive and a started main window holding
// five known records, whose sizes and lengths are the basis of the expected figures.
class ReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings must be in the file before the window is built, since the window is given
        // this file to read.
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, dir.filePath(QStringLiteral("archive"))));
        // Tests count the open child windows, so none should be there from the start.
        store.writeRegInt(keys::BROWSE_WINDOW_STARTUP, 0);
        MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = dir.path();
        // Showing the window must not begin the startup yet: the answer to the welcome dialog has
        // to be in place first, and runStartup() is then called by hand.
        options.startOnShow = false;
        w = std::make_unique<MainWindow>(options);
        w->show();
        ModalAnswerer welcome({{QStringLiteral("&Cancel"), QString()}}); // first run's welcome
        w->runStartup();
        // Four files on a fixed drive (100..400 KB, 60..240 s), one on a computer.
        for (int i = 0; i < artists().size(); ++i) {
            ArchiveRow r;
            r.artist = artists().at(i);
            r.title = QStringLiteral("Song %1").arg(i + 1);
            r.path = QStringLiteral("/music/%1.mp3").arg(i + 1);
            r.diskId = QStringLiteral("AAAA0001");
            r.driveLabel = QStringLiteral("Data");
            r.driveTypeNo = 3;
            // Sizes 100, 200, 300 and 400 add up to 1000 with a mean of 250; lengths 60, 120, 180
            // and 240 add up to 600 with a mean of 150. The summary test expects these numbers.
            r.fileSize = 100 * (i + 1);
            r.length = 60 * (i + 1);
            r.mpegBitRate = 128;
            r.mpegFrequency = 44100;
            r.format = 2;
            appendRow(w->connection(), r);
        }
        ArchiveRow net;
        net.title = QStringLiteral("Shared");
        net.path = QStringLiteral("//nas/music/s.mp3");
        net.diskId = QStringLiteral("//nas");
        net.driveLabel = QStringLiteral("music");
        net.driveTypeNo = 4;
        // As large as the four other files together, so the total becomes 2000. The length of 3600
        // seconds is exactly one hour.
        net.fileSize = 1000;
        net.length = 3600;
        net.format = 2;
        appendRow(w->connection(), net);
    }

    void TearDown() override
    {
        // The window is null when SetUp() stopped at its assertion, and GoogleTest still calls
        // TearDown() then.
        if (w)
            w->close();
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }

    QAction *action(const char *name) const { return w->findChild<QAction *>(QLatin1String(name)); }

    // Opens the file list of the fixed drive, which holds four of the five records, and makes it
    // the active window, because the export commands follow the active list.
    VolumeFilesWindow *openFiles()
    {
        auto *files = new VolumeFilesWindow(w->views()->context(), QStringLiteral("AAAA0001"), QStringLiteral("Data"));
        w->addChildWindow(files);
        // subWindowList() gives the windows in order of creation by default, so the last one is
        // the window just added.
        w->mdiArea()->setActiveSubWindow(w->mdiArea()->subWindowList().last());
        return files;
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the folder must outlive the window that uses files in it.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
};

// "&Export", and back when the export has ended: whether it was written.
bool exportAndWait(ExportDialog &dialog)
{
    // Stays empty until the dialog reports the end, which separates "not ended yet" from "ended
    // without writing".
    std::optional<bool> written;
    // Connected before the export starts, so that an early end is not missed.
    const QMetaObject::Connection c = QObject::connect(&dialog, &ExportDialog::exportEnded,
                                                       [&](bool ok) { written = ok; });
    // If the export does not start, no end will be reported, so the wait is skipped and the result
    // is false.
    const bool started = dialog.runExport();
    const bool ended = started && waitUntil([&] { return written.has_value(); });
    // The lambda refers to a local variable of this function, while the dialog lives on in the
    // caller, so the connection must not survive the return.
    QObject::disconnect(c);
    return ended && *written;
}

// Searches every level of the tree for the exact text. The result is null when nothing matches,
// which callers assert before looking at the item's parent.
QTreeWidgetItem *itemNamed(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Selecting a node is all it takes to fill the header and the values, so the test moves through
// the total, one drive and one computer.
TEST_F(ReportsTest, SummaryWindowOpensOnceAndShowsTheSelectedNodesFigures)
{
    QAction *summary = action("SummaryAction");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("&Summary"));
    summary->trigger();
    summary->trigger();
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1); // at most one summary window
    auto *window = qobject_cast<SummaryWindow *>(w->mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Summary"));
    QTreeWidget *tree = window->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(window->header(), QString()); // nothing selected at first

    // The total covers all five records: 2000 KiB divided by 1024 is 1.953, shown as 1.95 MiB.
    tree->setCurrentItem(itemNamed(tree, QStringLiteral("Total")));
    const QStringList total = window->valueTexts();
    EXPECT_EQ(window->header(), QStringLiteral("Total"));
    EXPECT_EQ(total.value(0), QStringLiteral("5"));
    EXPECT_EQ(total.value(1), QStringLiteral("1.95 MiB")); // 2000 KiB
    EXPECT_EQ(total.value(3), QStringLiteral("2"));

    QTreeWidgetItem *drive = itemNamed(tree, QStringLiteral("Data (AAAA0001)"));
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->parent()->text(0), QStringLiteral("Fixed drives"));
    tree->setCurrentItem(drive);
    EXPECT_EQ(window->header(), QStringLiteral("Data (AAAA0001)"));
    // Made from the four records of the drive: 600 seconds are 0.1667 hours, rounded to 0.2. The
    // 250 KiB and 150 seconds are means. The expected sizes and hours are formatted with the
    // system locale, as the window is expected to do.
    EXPECT_EQ(window->valueTexts(),
              (QStringList{QStringLiteral("4"), QLocale::system().formattedDataSize(1000 * 1024), // 1000 KiB
                           QLocale::system().toString(600 / 3600.0, 'f', 1) + QStringLiteral(" hours"),
                           QStringLiteral("1"), QLocale::system().formattedDataSize(250 * 1024),
                           QStringLiteral("150 seconds"), QStringLiteral("128"), QStringLiteral("44100 Hertz")}));
    // The record's disk id is "//nas", but the tree shows the computer without its slashes.
    QTreeWidgetItem *nas = itemNamed(tree, QStringLiteral("nas"));
    ASSERT_TRUE(nas);
    EXPECT_EQ(nas->parent()->text(0), QStringLiteral("Computers"));
    tree->setCurrentItem(nas);
    // 3600 seconds give exactly 1.0 hours.
    EXPECT_EQ(window->valueTexts().value(2), QLocale::system().toString(1.0, 'f', 1) + QStringLiteral(" hours"));
}

// The export takes what the list shows: its visible columns, its row order and, for a selection,
// just the selected lines.
TEST_F(ReportsTest, ExportCommandsFollowTheActiveListAndWriteItsVisibleColumns)
{
    QAction *all = action("ExportWindowAction");
    QAction *selection = action("ExportSelectionAction");
    ASSERT_TRUE(all && selection);
    // No child window is open yet, so there is no list to export.
    EXPECT_FALSE(all->isEnabled());
    action("SummaryAction")->trigger();
    EXPECT_FALSE(all->isEnabled()); // the summary window has no list
    VolumeFilesWindow *files = openFiles();
    EXPECT_TRUE(all->isEnabled());
    EXPECT_TRUE(selection->isEnabled());
    ResultList *list = files->resultList();
    ASSERT_EQ(list->model()->rowCount(), 4);

    // The menu command opens the dialog on the active list.
    {
        // The answerer exists before the command is triggered, because the dialog blocks until it
        // is closed.
        ModalAnswerer cancel({{QStringLiteral("&Cancel"), QString()}});
        all->trigger();
        EXPECT_EQ(cancel.captions, QStringList{QStringLiteral("Export")});
    }
    {
        ExportDialog dialog(*list, ExportedLines::All, w.get());
        auto *rows = dialog.findChild<QLabel *>(QStringLiteral("ExportRows"));
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->text(), QStringLiteral("4 lines of \"%1\"").arg(files->windowTitle()));
    }

    QStringList captions;
    // Collects the visible captions in the order of the model, which is the header line expected
    // from every format below.
    for (int s = 0; s < list->model()->columns().size(); ++s) {
        if (list->isColumnVisible(s))
            captions << list->model()->columns().at(s).caption;
    }
    list->setColumnVisible(1, false); // a hidden column is not exported
    // Position 1 of the captions matches column 1 of the model only while the first two columns
    // are both visible, as the test assumes here.
    captions.removeAt(1);

    // The indexes follow the order of the dialog's format choice. The kind serves as the file
    // extension and tells readBack() how to parse the file.
    const struct {
        int formatIndex;
        QString kind;
    } cases[] = {{0, QStringLiteral("csv")},
                 {1, QStringLiteral("html")},
                 {2, QStringLiteral("xml")},
                 {3, QStringLiteral("json")},
                 {4, QStringLiteral("xlsx")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // A new dialog for each format, so no choice is carried over from the one before.
        ExportDialog dialog(*list, ExportedLines::All, w.get());
        dialog.setFormatIndex(c.formatIndex);
        const QString path = dir.filePath(QStringLiteral("list.") + c.kind);
        dialog.setFilePath(path);
        ASSERT_TRUE(exportAndWait(dialog));
        const QList<QStringList> rows = readBack(c.kind, path);
        // One header line and the four records.
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows.at(0), captions);
        // The first column is compared with the text of the list's own cells, row by row, so both
        // the values and their order are checked.
        QStringList shown;
        for (int r = 0; r < 4; ++r)
            shown << list->model()->cellText(list->model()->index(r, 0), 0);
        QStringList first;
        for (int r = 1; r < 5; ++r)
            first << rows.at(r).at(0);
        EXPECT_EQ(first, shown);
    }

    // Selection: the selected lines only; none selected, no records.
    ExportDialog none(*list, ExportedLines::Selected, w.get());
    // JSON makes the empty case easy to see: no records give an empty array.
    none.setFormatIndex(3);
    none.setFilePath(dir.filePath(QStringLiteral("none.json")));
    ASSERT_TRUE(exportAndWait(none));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("none.json"))).trimmed(), QByteArray("[]"));
    // The Select flag adds to the selection without clearing it, so after the second call rows 1
    // and 3 are both selected.
    list->view()->selectionModel()->select(list->model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->view()->selectionModel()->select(list->model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ExportDialog some(*list, ExportedLines::Selected, w.get());
    some.setFormatIndex(0);
    some.setFilePath(dir.filePath(QStringLiteral("some.csv")));
    ASSERT_TRUE(exportAndWait(some));
    const QList<QStringList> rows = readBack(QStringLiteral("csv"), dir.filePath(QStringLiteral("some.csv")));
    // The header and two records, which must come in the order of the list.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1).at(0), list->model()->cellText(list->model()->index(1, 0), 0));
    EXPECT_EQ(rows.at(2).at(0), list->model()->cellText(list->model()->index(3, 0), 0));

    // The context menu offers both entries.
    std::unique_ptr<QMenu> menu(list->buildContextMenu());
    QMenu *exportMenu = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == QStringLiteral("Export"))
            exportMenu = a->menu();
    }
    // Stays null if the menu has no entry called "Export" or that entry has no submenu.
    ASSERT_TRUE(exportMenu);
    for (QAction *a : exportMenu->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

// The two formats that readBack() is not used for, and the path where writing fails.
TEST_F(ReportsTest, ClipboardPdfAndAFailedExport)
{
    ResultList *list = openFiles()->resultList();
    ExportDialog clip(*list, ExportedLines::All, w.get());
    // This choice writes to the clipboard, so no file path is set.
    clip.setFormatIndex(6);
    ASSERT_TRUE(exportAndWait(clip));
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("\tSong 1\t"))) << text.toStdString();
    // The clipboard text separates its fields with tabs. A value containing quotes is put in
    // quotes, and its own quotes are doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("\"He said \"\"hi\"\", twice\""))) << text.toStdString();
    // The header and four records, each ended by a line break.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);

    ExportDialog pdf(*list, ExportedLines::All, w.get());
    pdf.setFormatIndex(5);
    const QString pdfPath = dir.filePath(QStringLiteral("list.pdf"));
    pdf.setFilePath(pdfPath);
    ASSERT_TRUE(exportAndWait(pdf));
    const QString pdfText = kolvane::test::pdfText(pdfPath);
    // The values must appear as typed, so the markup in the artist's name is not interpreted. The
    // last one is the footer text.
    for (const QString &value : {QStringLiteral("Édith Piaf"), QStringLiteral("Song 4"), QStringLiteral("<b>&amp;</b>"),
                                 QStringLiteral("Generated by Kolvane")})
        EXPECT_TRUE(pdfText.contains(value)) << value.toStdString() << " not in\n" << pdfText.toStdString();

    // A file that cannot be written: told, and the dialog stays.
    ExportDialog bad(*list, ExportedLines::All, w.get());
    bad.setFormatIndex(0);
    // The folder does not exist, so the file cannot be created there.
    bad.setFilePath(dir.filePath(QStringLiteral("no/such/folder/x.csv")));
    // Set up before the export, because the failure is told in a message box that somebody has to
    // close.
    ModalAnswerer ok({{QStringLiteral("OK"), QString()}});
    EXPECT_FALSE(exportAndWait(bad));
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts.at(0).startsWith(QStringLiteral("The export failed"))) << ok.texts.at(0).toStdString();
    // The failed export must not have created the missing folders and the file either.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no/such/folder/x.csv"))));
}

// Dates leave the list as dates, as kolvane-cli writes them, not as the locale's short text; the
// PDF gives the columns that fit their whole width and cuts only the long ones.
TEST_F(ReportsTest, DatesAreExportedAsDatesAndThePdfCutsOnlyTheLongColumns)
{
    // 23 characters repeated 12 times make 276, far more than a PDF column can show.
    const QString longComment = QStringLiteral("a comment that runs on ").repeated(12);
    // Both %1 markers are replaced by the single arg() call. The statement has no condition, so
    // every record gets the same dates, while the title inside the path keeps the paths different.
    w->connection().exec(QStringLiteral("update maindata set dDateAdded = '2027-01-03', dFileDate = '2026-12-31', "
                                        "dYear = 1999, dComment = '%1', dPath = '/music/' || dTitle || '/%1.mp3'")
                             .arg(longComment));
    // Opened after the update, so the list reads the changed records.
    ResultList *list = openFiles()->resultList();
    // Every column is shown, so that the dates are exported and the PDF has too little room for
    // all of them.
    for (int s = 0; s < list->model()->columns().size(); ++s)
        list->setColumnVisible(s, true);

    // Each reader returns the date in the form of its file: day first in CSV and HTML, ISO order
    // in JSON. For the spreadsheet, 3 January 2027 is day 46390.
    const struct {
        int formatIndex;
        QString kind;
        QString date; // "Date added" as the reader gives it back
    } cases[] = {{0, QStringLiteral("csv"), QStringLiteral("03.01.2027")},
                 {1, QStringLiteral("html"), QStringLiteral("03.01.2027")},
                 {3, QStringLiteral("json"), QStringLiteral("2027-01-03")},
                 // A spreadsheet date is the day number counted from 30 December 1899.
                 {4, QStringLiteral("xlsx"), QString::number(QDate(1899, 12, 30).daysTo(QDate(2027, 1, 3)))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        ExportDialog dialog(*list, ExportedLines::All, w.get());
        dialog.setFormatIndex(c.formatIndex);
        const QString path = dir.filePath(QStringLiteral("dates.") + c.kind);
        dialog.setFilePath(path);
        ASSERT_TRUE(exportAndWait(dialog));
        const QList<QStringList> rows = readBack(c.kind, path);
        ASSERT_EQ(rows.size(), 5);
        // The column is found by its caption in the header. indexOf() gives -1 when it is missing,
        // so this is asserted before the value is used as an index.
        const qsizetype added = rows.at(0).indexOf(QStringLiteral("Date added"));
        ASSERT_GE(added, 0);
        for (int r = 1; r < 5; ++r)
            EXPECT_EQ(rows.at(r).at(added), c.date);
    }

    ExportDialog pdf(*list, ExportedLines::All, w.get());
    pdf.setFormatIndex(5);
    const QString pdfPath = dir.filePath(QStringLiteral("dates.pdf"));
    pdf.setFilePath(pdfPath);
    ASSERT_TRUE(exportAndWait(pdf));
    const QString text = kolvane::test::pdfText(pdfPath);
    // Four hits for four records: the date stands complete in every row. A shortened or wrapped
    // value would lower the count.
    EXPECT_EQ(text.count(QStringLiteral("03.01.2027")), 4) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("31.12.2026")), 4) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("1999")), 4) << text.toStdString();
    for (const QString &title : {QStringLiteral("Song 1"), QStringLiteral("Song 4")})
        EXPECT_TRUE(text.contains(title)) << title.toStdString();
    // Trimmed because the repeated text ends with a space. The full comment must be absent, which
    // shows where the missing width was taken from.
    EXPECT_FALSE(text.contains(longComment.trimmed())) << "the long column is the one cut";
}

// Columns get the width they want as long as they fit within an even share of the page. What they
// leave over is divided evenly among the wider ones.
TEST(PdfColumnWidthsTest, ColumnsThatFitKeepTheirWidthAndOnlyTheWideOnesShareTheRest)
{
    // Two examples: for 10, 300, 10 and 200 on a page of 100, the narrow columns take 20 and the
    // remaining 80 gives 40 to each wide one. When all fit, as with 10, 20 and 30, nothing is
    // stretched to fill the page.
    const struct {
        const char *name;
        QList<double> wanted;
        double page;
        QList<double> widths;
    } cases[] = {
        {"all fit", {10, 20, 30}, 100, {10, 20, 30}},
        {"one wide column takes what is left", {10, 10, 200}, 100, {10, 10, 80}},
        {"two wide columns share it evenly", {10, 300, 10, 200}, 100, {10, 40, 10, 40}},
        // 90 left for three columns: 30 each, so the 25 fits and the two wider share 65.
        {"a column under the share that grows as others fit", {25, 60, 90, 10}, 100, {25, 32.5, 32.5, 10}},
        {"nothing fits: even shares", {50, 60, 70}, 90, {30, 30, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<double> widths = fitColumnWidths(c.wanted, c.page);
        // Must be fatal, because the loop below reads both lists at the same index.
        ASSERT_EQ(widths.size(), c.widths.size());
        double total = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            // The widths come from divisions of doubles, so they are compared with a small
            // tolerance, as is their sum.
            EXPECT_NEAR(widths.at(i), c.widths.at(i), 1e-9) << i;
            total += widths.at(i);
        }
        EXPECT_LE(total, c.page + 1e-9);
    }
}

// A stopped export writes nothing: the file it would have replaced stays as it was, and no part
// of the new one is left beside it.
TEST_F(ReportsTest, AnExportStoppedMidRunLeavesTheOldFileWhole)
{
    ResultList *list = openFiles()->resultList();
    enum class Stop { ProgressEsc, ProgressCancel, ProgressClose, DialogClose, Quit };
    // One row for each way of stopping. dialogStays tells whether the export dialog should still
    // be open afterwards: it stays when just the progress window was used to stop.
    const struct {
        Stop how;
        const char *name;
        int formatIndex;
        bool dialogStays;
    } cases[] = {
        {Stop::ProgressEsc, "Esc on the progress window", 0, true},
        {Stop::ProgressCancel, "its Cancel", 4, true},
        {Stop::ProgressClose, "its close button", 5, true},
        {Stop::DialogClose, "closing the dialog", 4, false},
        {Stop::Quit, "quitting", 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so that the listing at the end contains nothing but
        // what this export left there.
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("old.file"));
        // The file exists beforehand, which is why runExport() first asks whether to replace it.
        writeFile(path, "the old file");
        // Created on the heap and deleted at the end of the pass, so that it can still be examined
        // after it has been closed.
        auto *dialog = new ExportDialog(*list, ExportedLines::All, w.get());
        dialog->setFormatIndex(c.formatIndex);
        dialog->setFilePath(path);
        dialog->show();
        kolvane::test::HeldRun held;
        // The hook holds the export at a record, so the stop arrives while the run is certainly
        // under way and not before or after it.
        dialog->setRecordHook(held.at(2));
        std::optional<bool> written;
        QObject::connect(dialog, &ExportDialog::exportEnded, [&](bool ok) { written = ok; });
        {
            ModalAnswerer replace({{QStringLiteral("&Yes"), QString()}}); // "... already exists."
            ASSERT_TRUE(dialog->runExport());
            EXPECT_EQ(replace.remaining(), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return held.reached.load(); }));
        QDialog *progress = dialog->progressWindow();
        ASSERT_TRUE(progress);
        // The progress window shows once the export has run a while.
        ASSERT_TRUE(waitUntil([&] { return progress->isVisible(); }));
        switch (c.how) {
        case Stop::ProgressEsc: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent() delivers the key straight to the progress window, so the test does not
            // depend on keyboard focus.
            QApplication::sendEvent(progress, &esc);
            break;
        }
        case Stop::ProgressCancel:
            progress->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
            break;
        case Stop::ProgressClose:
            progress->close();
            break;
        case Stop::DialogClose:
            dialog->close();
            break;
        case Stop::Quit:
            // Closing the main window is refused for the moment, because the export has not
            // stopped yet. The window must go by itself later.
            w->close();
            EXPECT_TRUE(w->isVisible()) << "the program waits for the export to stop";
            break;
        }
        // In all five cases the dialog is still there now: stopping has been asked for, but the
        // held run has not been able to react.
        EXPECT_TRUE(dialog->isVisible());
        // Released after the stop was asked for, so the run finds the request as soon as it goes
        // on.
        held.released = true;
        ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
        EXPECT_FALSE(*written);
        EXPECT_EQ(dialog->isVisible(), c.dialogStays);
        EXPECT_FALSE(dialog->progressWindow());
        EXPECT_EQ(readFile(path), QByteArray("the old file"));
        // Hidden files are listed too, so that a temporary file left beside the old one would be
        // noticed.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.file")});
        // Once the export has ended, the postponed closing goes through. This case must stay last
        // in the table, because the main window is closed after it.
        if (c.how == Stop::Quit)
            EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
        delete dialog;
    }
}

// Follows one preset from the dialog that saves it to another that loads it, then covers a broken
// preset file, saving under a name in use and columns unknown to the list.
TEST_F(ReportsTest, ExportChoicesSavedUnderANameComeBackInAnotherDialog)
{
    ResultList *list = openFiles()->resultList();
    const QString folder = dir.filePath(QStringLiteral("presets"));
    const QString csv = dir.filePath(QStringLiteral("chosen.csv"));
    QStringList chosen;
    {
        ExportDialog first(*list, ExportedLines::All, w.get());
        // Both dialogs are pointed at the same folder inside the test's temporary one, which is
        // how the second finds what the first saved.
        first.setPresetFolder(folder);
        first.setFormatIndex(0);
        first.setFilePath(csv);
        first.findChild<QComboBox *>(QStringLiteral("ExportSeparator"))->setCurrentIndex(1); // semicolon
        first.findChild<QCheckBox *>(QStringLiteral("ExportCrlf"))->setChecked(false);
        first.findChild<QLineEdit *>(QStringLiteral("ExportTitle"))->setText(QStringLiteral("Mine"));
        first.findChild<QLineEdit *>(QStringLiteral("ExportFooter"))->setText(QStringLiteral("by me"));
        // The first column left out, the last one moved to the front.
        auto *columns = first.findChild<QListWidget *>(QStringLiteral("ExportColumns"));
        ASSERT_GE(columns->count(), 3);
        columns->item(0)->setCheckState(Qt::Unchecked);
        // takeItem() removes the last item and hands it over, and insertItem() gives it back to
        // the list at the front. The unticked item then stands in the second row.
        columns->insertItem(0, columns->takeItem(columns->count() - 1));
        // The expected columns are read from the dialog's list after the changes, so they hold
        // both the choice and the new order.
        for (int row = 0; row < columns->count(); ++row) {
            if (columns->item(row)->checkState() == Qt::Checked)
                chosen << columns->item(row)->text();
        }
        ASSERT_TRUE(exportAndWait(first));
        // The reader is told to split at semicolons, matching the separator chosen above.
        const QList<QStringList> rows = readBack(QStringLiteral("csv;"), csv);
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows.at(0), chosen); // the chosen columns in the chosen order
        EXPECT_FALSE(readFile(csv).contains("\r\n"));
        ASSERT_TRUE(first.savePreset(QStringLiteral("Semicolons")));
    }

    // A new dialog loads it through its button and the chooser.
    ExportDialog second(*list, ExportedLines::All, w.get());
    second.setPresetFolder(folder);
    auto *load = second.findChild<QPushButton *>(QStringLiteral("LoadPresetButton"));
    ASSERT_TRUE(load);
    {
        // The chooser is a modal dialog opened by the button, so its answer is prepared before the
        // click.
        ModalAnswerer answer({{QStringLiteral("&Load"), QString()}});
        load->click();
        EXPECT_EQ(answer.captions, QStringList{QStringLiteral("Load preset")});
    }
    // Format index 0 comes back as the text format with a file as its target, and the options
    // below must match what the first dialog had set.
    EXPECT_EQ(second.format(), ExportFormat::Text);
    EXPECT_FALSE(second.toClipboard());
    EXPECT_EQ(second.options().separator, QChar(u';'));
    EXPECT_FALSE(second.options().crlf);
    EXPECT_EQ(second.findChild<QLineEdit *>(QStringLiteral("ExportTitle"))->text(), QStringLiteral("Mine"));
    EXPECT_EQ(second.findChild<QLineEdit *>(QStringLiteral("ExportFooter"))->text(), QStringLiteral("by me"));
    QStringList loaded;
    for (const ExportField &f : second.chosenColumns().fields)
        loaded << f.name;
    EXPECT_EQ(loaded, chosen);

    // A file that is not a preset is told when picked; the chooser stays open.
    writeFile(folder + QStringLiteral("/Broken.json"), "{ cut");
    {
        // Three dialogs in a row: the chooser, the message about the broken file, and the chooser
        // again, which proves that it stayed open. The message is therefore the text at index 1.
        ModalAnswerer answer({{QStringLiteral("&Load"), QString()},
                              {QStringLiteral("OK"), QString()},
                              {QStringLiteral("&Cancel"), QString()}});
        load->click();
        ASSERT_EQ(answer.texts.size(), 3);
        EXPECT_TRUE(answer.texts.at(1).startsWith(QStringLiteral("The export preset \"Broken\" cannot be used")))
            << answer.texts.at(1).toStdString();
    }

    // Saving again under the name asks first; "No" keeps the saved one.
    {
        // The format is changed first, so that an overwritten preset would differ from the saved
        // one.
        second.setFormatIndex(3);
        ModalAnswerer answer({{QStringLiteral("&No"), QString()}});
        EXPECT_FALSE(second.savePreset(QStringLiteral("Semicolons")));
        EXPECT_EQ(answer.captions, QStringList{QStringLiteral("Save preset")});
        ExportPreset kept;
        QString error;
        // Read back from the file itself: the format is still text and not the one now set in the
        // dialog.
        ASSERT_TRUE(
            ExportPresetStore::load(ExportPresetStore(folder).filePathOf(QStringLiteral("Semicolons")), &kept, &error));
        EXPECT_EQ(kept.format, ExportFormat::Text);
    }

    // Columns this list does not have are left out, and the dialog says which.
    ExportPreset other = second.currentPreset();
    other.name = QStringLiteral("Other");
    // One unknown name and one that the list has, so the result shows that the unknown one is
    // skipped without dropping the other.
    other.columns = {QStringLiteral("No such column"), chosen.at(1)};
    second.applyPreset(other);
    // Emptied first, because it still holds the names from the preset loaded earlier.
    loaded.clear();
    for (const ExportField &f : second.chosenColumns().fields)
        loaded << f.name;
    EXPECT_EQ(loaded, QStringList{chosen.at(1)});
    const QString note = second.findChild<QLabel *>(QStringLiteral("ExportPresetNote"))->text();
    EXPECT_TRUE(note.contains(QStringLiteral("No such column"))) << note.toStdString();
}
