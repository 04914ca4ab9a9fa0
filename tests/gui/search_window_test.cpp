// The search window in search mode over a small archive: both forms find the right rows, the
// grid corrects what it cannot search, pick lists are cached as the setting says, searches go
// into the history and come back from it after a restart without running, re-listing drops
// deleted rows, "Abort search" keeps the rows found so far, rows are listed while a search runs
// (a new search replaces it, a sort asked for meanwhile sorts the whole result), and kolvane-cli
// search agrees with the window.
#include "addfiles/addingprogressdialog.h"
#include "addingwait.h"
#include "archive/recordaccess.h"
#include "lists/mediastate.h"
#include "search/picklists.h"
#include "search/searchformswidget.h"
#include "search/searchhistory.h"
#include "search/searchrun.h"
#include "search/searchservices.h"
#include "search/searchsettings.h"
#include "search/searchstatement.h"
#include "search/searchwindow.h"
#include "settings/settingsstore.h"
#include "testarchive.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace kolvane;
using namespace kolvane::gui;
using namespace kolvane::test;

namespace {

// Holds a window's search on its own thread once it has found `rows` rows, until open() (or the
// end of the test).
class SearchGate
{
public:
    SearchGate(SearchWindow &w, int rows) : m_window(&w)
    {
        w.rowFoundHook = [this, rows](int found) {
            if (found != rows || m_open.load())
                return;
            m_held.store(true);
            while (!m_open.load())
                std::this_thread::yield();
        };
    }
    ~SearchGate()
    {
        open();
        if (m_window)
            m_window->rowFoundHook = nullptr;
    }
    bool held() const { return m_held.load(); }
    void open() { m_open.store(true); }

private:
    QPointer<SearchWindow> m_window;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_open{false};
};

class SearchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected results name rows by id, so the order of these four calls is fixed. Further
        // rows added by a test start at id 5.
        add(QStringLiteral("The Beatles"), QStringLiteral("Let It Be"), QStringLiteral("Rock"), 1970, 243);
        add(QStringLiteral("beatles tribute"), QStringLiteral("Don't Let Me Down"), QStringLiteral("Rock"), 2000, 210);
        add(QStringLiteral("ABBA"), QStringLiteral("Waterloo"), QStringLiteral("Pop"), 1974, 165);
        add(QStringLiteral("O'Brien"), QStringLiteral("100% Pure"), QStringLiteral("Folk"), 1999, 300);
        services.connection = &archive.connection();
        services.history = &history;
        services.pickLists = &pickLists;
        // Reads the flag at each call, so a test can change refresh after SetUp.
        services.refreshPickLists = [this] { return refresh; };
        services.captionsChanged = [this] { ++captionRefreshes; };
        context.settings = settings.get();
        context.rows = &rows;
        context.media = &media;
        context.search = &services;
        // A change to the archive's contents makes the cached pick lists stale, which is the link
        // between adding rows and reloading lists.
        archive.connection().setContentsChangedHandler([this] { pickLists.markAllStale(); });
    }

    int add(const QString &artist, const QString &title, const QString &genre, int year, double length)
    {
        TestRow r;
        r.artist = artist;
        r.title = title;
        r.genre = genre;
        r.year = year;
        r.length = length;
        // The path is built from the title, so rows with different titles also differ in path.
        r.path = QStringLiteral("/music/") + title + QStringLiteral(".mp3");
        r.diskId = QStringLiteral("AAAA0001");
        return archive.add(r);
    }

    std::unique_ptr<SearchWindow> window()
    {
        auto w = std::make_unique<SearchWindow>(context, SearchWindow::SearchMode);
        // Shown at once, because many checks ask for visibility, and a child of a hidden window
        // does not count as visible.
        w->show();
        return w;
    }

    // The search (and any that replaced it) has ended.
    static bool idle(SearchWindow *w)
    {
        return waitUntil([w] { return !w->isSearching(); });
    }

    // For tests that care which rows were found but not in what order. It works on a copy.
    static QList<qint32> sorted(QList<qint32> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Chooses field and condition by their texts, as the user does.
    static void choose(SearchFormsWidget *forms, const QString &field, const QString &condition)
    {
        // The field goes first: its kind decides which conditions the second box offers, so the
        // condition can be looked up only afterwards.
        forms->fieldBox()->setCurrentIndex(forms->fieldBox()->findText(field));
        forms->conditionBox()->setCurrentIndex(forms->conditionBox()->findText(condition));
    }

    // rows is built from the connection of archive, and the settings path from settingsDir, so
    // those two come first. The context and the services hold pointers to their neighbours here,
    // which have to outlive every window.
    TestArchive archive;
    QTemporaryDir settingsDir;
    // Held by pointer so that a test can drop the store and open a new one over the same file.
    std::unique_ptr<SettingsStore> settings =
        std::make_unique<SettingsStore>(settingsDir.path() + QStringLiteral("/Kolvane.conf"));
    ArchiveRowSource rows{archive.connection()};
    MediaState media;
    SearchHistory history;
    SearchPickLists pickLists;
    bool refresh = true;
    int captionRefreshes = 0;
    SearchServices services;
    ViewContext context;
};

} // namespace

TEST_F(SearchWindowTest, SimpleFormFindsTheRowsOfEachKind)
{
    struct Case {
        const char *field;
        const char *condition;
        QString value; // text, pick list or number
        QDate date;    // date fields
        QList<qint32> ids;
        const char *caption;
    };
    const QList<Case> cases = {
        {"Artist", "Contains", QStringLiteral("beat"), {}, {1, 2}, "\"Artist Contains beat\" - found 2 rows"},
        {"Artist",
         "Exact match",
         QStringLiteral("the beatles"),
         {},
         {1},
         "\"Artist Exact match the beatles\" - found 1 row"},
        {"Artist", "Exact match", QStringLiteral("Abba"), {}, {3}, "\"Artist Exact match Abba\" - found 1 row"},
        {"Title", "Contains", QStringLiteral("n't"), {}, {2}, "\"Title Contains n't\" - found 1 row"},
        {"Title", "Contains", QStringLiteral("100%"), {}, {4}, "\"Title Contains 100%\" - found 1 row"},
        {"Year", ">", QStringLiteral("1974"), {}, {2, 4}, "\"Year > 1974\" - found 2 rows"},
        {"Year", "=", QStringLiteral("1970"), {}, {1}, "\"Year = 1970\" - found 1 row"},
        {"Length (seconds)", "<=", QStringLiteral("210"), {}, {2, 3}, "\"Length (seconds) <= 210\" - found 2 rows"},
        {"Date Added", ">", {}, QDate(2026, 11, 30), {1, 2, 3, 4}, nullptr},
        {"Date Added", "<", {}, QDate(2026, 11, 30), {}, nullptr},
    };
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    ASSERT_NE(forms, nullptr);
    EXPECT_TRUE(w->resultList()->isVisible()); // the (empty) list shows before the first search
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.condition + " " + c.value.toStdString());
        choose(forms, QLatin1String(c.field), QLatin1String(c.condition));
        QWidget *editor = forms->currentValueEditor();
        if (editor == forms->pickListBox())
            forms->pickListBox()->setEditText(c.value);
        else if (editor == forms->textEdit())
            forms->textEdit()->setText(c.value);
        else if (editor == forms->numberEdit())
            forms->numberEdit()->setValue(c.value.toInt());
        else if (editor == forms->dateEdit())
            forms->dateEdit()->setDate(c.date);
        else
            FAIL() << "no value editor";
        forms->simpleSearchButton()->click();
        ASSERT_TRUE(idle(w.get()));
        EXPECT_EQ(sorted(w->listedIds()), c.ids);
        if (c.caption)
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
        else
            EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - found %1 rows").arg(c.ids.size())));
    }
    EXPECT_TRUE(w->resultList()->isVisible());
    EXPECT_EQ(captionRefreshes, cases.size());
    EXPECT_FALSE(w->abortAction()->isVisible());
    // Each complete search went into the history, the newest last.
    const auto entries = history.menuEntries();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_TRUE(entries.last().text.startsWith(QStringLiteral("Date Added < "))) << entries.last().text.toStdString();
}

TEST_F(SearchWindowTest, FieldKindsChooseEditorsConditionsAndStoredChoices)
{
    {
        // The block destroys this window before the next one opens, so the second can know the
        // last choices only from what was stored.
        auto w = window();
        SearchFormsWidget *forms = w->forms();
        EXPECT_EQ(forms->fieldBox()->count(), 20);
        // Nothing stored: Artist / Contains with its value editor, ready to search.
        EXPECT_EQ(forms->fieldBox()->currentText(), QStringLiteral("Artist"));
        EXPECT_EQ(forms->conditionBox()->currentText(), QStringLiteral("Contains"));
        EXPECT_EQ(forms->currentValueEditor(), forms->pickListBox());
        EXPECT_TRUE(forms->pickListBox()->isVisible());
        choose(forms, QStringLiteral("Title"), QStringLiteral("Exact match"));
        EXPECT_EQ(forms->currentValueEditor(), forms->textEdit());
        // The count follows the kind of field: a text field offers two conditions, a date field
        // six.
        EXPECT_EQ(forms->conditionBox()->count(), 2);
        choose(forms, QStringLiteral("Date Added"), QStringLiteral(">="));
        EXPECT_EQ(forms->currentValueEditor(), forms->dateEdit());
        EXPECT_EQ(forms->conditionBox()->count(), 6);
        choose(forms, QStringLiteral("Genre"), QStringLiteral("Contains"));
        EXPECT_EQ(forms->currentValueEditor(), forms->pickListBox());
        // The genres present, once each, in properCase; the first one chosen.
        QStringList genres;
        for (int i = 0; i < forms->pickListBox()->count(); ++i)
            genres << forms->pickListBox()->itemText(i);
        // Two fixture rows are Rock, but the genre appears once, and the list is in alphabetical
        // order although the rows were added as Rock, Rock, Pop, Folk.
        EXPECT_EQ(genres, QStringList({"Folk", "Pop", "Rock"}));
        EXPECT_EQ(forms->pickListBox()->currentText(), QStringLiteral("Folk"));
        // The last choice in this window, and so the one the next window has to start with.
        choose(forms, QStringLiteral("Track"), QStringLiteral("<>"));
        EXPECT_EQ(forms->currentValueEditor(), forms->numberEdit());
        EXPECT_EQ(forms->conditionBox()->currentText(), QStringLiteral("<>"));
    }
    // A new window starts with the last field and the last condition of its kind.
    QStringList tip;
    // Collects the tip in a list instead of showing it. Nothing is recorded until the action is
    // triggered.
    services.showTip = [&tip](const QString &title, const QString &text) { tip = {title, text}; };
    auto w = window();
    w->tipAction()->trigger();
    EXPECT_EQ(tip, QStringList({"Search archive",
                                "\"Search archive\" lets you find specific files that meets the criterias you set."}));
    EXPECT_EQ(w->forms()->fieldBox()->currentText(), QStringLiteral("Track"));
    EXPECT_EQ(w->forms()->conditionBox()->currentText(), QStringLiteral("<>"));
    EXPECT_EQ(w->forms()->currentValueEditor(), w->forms()->numberEdit());
    EXPECT_FALSE(w->forms()->isAdvanced());
}

// Return searches in every value editor of the simple form, as the Search button does; a new
// user's first search (Artist is chosen, a name typed, Return) finds the rows.
TEST_F(SearchWindowTest, ReturnSearchesInEveryValueEditor)
{
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    auto pressReturn = [](QWidget *editor) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
    };
    forms->fieldBox()->setCurrentIndex(forms->fieldBox()->findText(QStringLiteral("Artist")));
    forms->pickListBox()->setEditText(QStringLiteral("beat"));
    pressReturn(forms->pickListBox()->lineEdit());
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(sorted(w->listedIds()), (QList<qint32>{1, 2}));

    choose(forms, QStringLiteral("Track"), QStringLiteral("="));
    ASSERT_EQ(forms->currentValueEditor(), forms->numberEdit());
    forms->numberEdit()->setValue(0);
    pressReturn(forms->numberEdit());
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(sorted(w->listedIds()), (QList<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Track = 0\" - found 4 rows"));

    choose(forms, QStringLiteral("Date Added"), QStringLiteral("<"));
    ASSERT_EQ(forms->currentValueEditor(), forms->dateEdit());
    forms->dateEdit()->setDate(QDate(2026, 11, 30));
    pressReturn(forms->dateEdit());
    ASSERT_TRUE(idle(w.get()));
    EXPECT_TRUE(w->listedIds().isEmpty());
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - found 0 rows"))) << w->windowTitle().toStdString();
}

TEST_F(SearchWindowTest, AdvancedGridCorrectsRowsAndSearchesWithAndBeforeOr)
{
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    forms->advancedToggle()->setChecked(true); // the simple toggle follows
    EXPECT_TRUE(forms->simpleAdvancedToggle()->isChecked());
    EXPECT_TRUE(forms->advancedForm()->isVisibleTo(w.get()));
    EXPECT_FALSE(forms->simpleForm()->isVisibleTo(w.get()));
    QApplication::processEvents();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()); // the window holds the taller form
    const QSize sizeBeforeSearching = w->size();
    EXPECT_TRUE(forms->advancedSearchButton()->isDefault());

    // A OR B AND C: Artist Contains "abba" OR Genre Exact match "rock" AND Year > 1990.
    forms->setGridCell(0, GridColumn::Field, QStringLiteral("Artist"));
    forms->setGridCell(0, GridColumn::Condition, QStringLiteral("Contains"));
    forms->setGridCell(0, GridColumn::Value, QStringLiteral("abba"));
    forms->setGridCell(0, GridColumn::Combine, QStringLiteral("OR"));
    forms->setGridCell(1, GridColumn::Field, QStringLiteral("Genre"));
    forms->setGridCell(1, GridColumn::Condition, QStringLiteral("Exact match"));
    forms->setGridCell(1, GridColumn::Value, QStringLiteral("rock"));
    forms->setGridCell(1, GridColumn::Combine, QStringLiteral("AND"));
    forms->setGridCell(2, GridColumn::Field, QStringLiteral("Year"));
    forms->setGridCell(2, GridColumn::Condition, QStringLiteral(">"));
    forms->setGridCell(2, GridColumn::Value, QStringLiteral("1990"));
    EXPECT_EQ(forms->gridCell(2, GridColumn::Combine), QStringLiteral("IGNORE")); // a row with a field
    EXPECT_EQ(forms->readableText(),
              QStringLiteral("(Artist Contains 'ABBA') OR (Genre Exact match 'ROCK') AND (Year > 1990)"));
    forms->advancedSearchButton()->click();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(sorted(w->listedIds()), QList<qint32>({2, 3}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Advanced search - found 2 rows"));
    EXPECT_EQ(w->size(), sizeBeforeSearching); // searching keeps the window's size

    // Corrections, each with its explanation: "<=" is not offered by the grid, a year must be a
    // whole number, a date row gets today when its value is no date.
    forms->setGridCell(2, GridColumn::Condition, QStringLiteral("<="));
    EXPECT_EQ(forms->gridCell(2, GridColumn::Condition), QStringLiteral("="));
    EXPECT_FALSE(forms->correctionsText().isEmpty());
    forms->setGridCell(2, GridColumn::Value, QStringLiteral("19x0"));
    EXPECT_EQ(forms->gridCell(2, GridColumn::Value), QStringLiteral("0"));
    EXPECT_FALSE(forms->correctionsText().isEmpty());
    forms->setGridCell(3, GridColumn::Field, QStringLiteral("Date Added"));
    forms->setGridCell(3, GridColumn::Condition, QStringLiteral("Contains"));
    EXPECT_EQ(forms->gridCell(3, GridColumn::Condition), QStringLiteral("="));
    forms->setGridCell(3, GridColumn::Value, QStringLiteral("no date"));
    EXPECT_EQ(forms->gridCell(3, GridColumn::Value), searchDateText(QDate::currentDate()));
    forms->setGridCell(4, GridColumn::Field, QStringLiteral("Nothing"));
    forms->setGridCell(4, GridColumn::Condition, QStringLiteral("="));
    EXPECT_EQ(forms->gridCell(4, GridColumn::Condition), QString());
    forms->setGridCell(4, GridColumn::Field, QString());
    forms->setGridCell(2, GridColumn::Value, QStringLiteral("2000"));
    EXPECT_TRUE(forms->correctionsText().isEmpty()); // a valid grid explains nothing

    // Moving the Year row to the top: Year = 2000 IGNORE ends the walk there.
    forms->grid()->setCurrentCell(2, 0);
    forms->moveUpButton()->click();
    forms->moveUpButton()->click();
    EXPECT_EQ(forms->gridCell(0, GridColumn::Field), QStringLiteral("Year"));
    EXPECT_EQ(forms->gridCell(1, GridColumn::Field), QStringLiteral("Artist"));
    EXPECT_EQ(forms->readableText(), QStringLiteral("(Year = 2000)"));
    forms->advancedSearchButton()->click();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(w->listedIds(), QList<qint32>({2}));

    forms->clearButton()->click();
    EXPECT_EQ(forms->gridCell(0, GridColumn::Field), QString());
    EXPECT_EQ(forms->readableText(), QString());
    forms->advancedSearchButton()->click(); // nothing to search: no rows
    ASSERT_TRUE(idle(w.get()));
    EXPECT_TRUE(w->listedIds().isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Advanced search - found 0 rows"));

    // The form shown is stored: a new window opens on the advanced form.
    auto again = window();
    EXPECT_TRUE(again->forms()->isAdvanced());
    EXPECT_TRUE(again->forms()->advancedForm()->isVisibleTo(again.get()));
}

TEST_F(SearchWindowTest, PickListsReloadWhenStaleOnlyWithTheSettingOn)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "refresh on" : "refresh off");
        refresh = on;
        // An empty cache makes the first window of each pass load its lists afresh, whatever the
        // pass before left behind.
        pickLists = SearchPickLists(); // a new program run
        const int id = add(on ? QStringLiteral("Zappa") : QStringLiteral("Yes"), QStringLiteral("New"),
                           QStringLiteral("Jazz"), 1980, 100);
        {
            auto w = window();
            choose(w->forms(), QStringLiteral("Artist"), QStringLiteral("Contains"));
            // Four fixture artists and the one just added. Choosing Artist here is also what puts
            // the list into the cache.
            EXPECT_EQ(w->forms()->pickListBox()->count(), 5);
        }
        // An artist added later (the archive marks the lists stale) shows only when stale lists reload.
        const int later = add(QStringLiteral("Later Artist"), QStringLiteral("Later"), QStringLiteral("Jazz"), 1980,
                              100);
        pickLists.markAllStale(); // what adding files does (markPickListsStale)
        // A second window over the same cache: with the setting on it reloads the stale list, with
        // it off it shows the five names loaded before.
        auto w = window();
        choose(w->forms(), QStringLiteral("Artist"), QStringLiteral("Contains"));
        EXPECT_EQ(w->forms()->pickListBox()->findText(QStringLiteral("Later Artist")) >= 0, on);
        // Removes both extra artists, so the next pass again starts from four and can expect a
        // count of five.
        archive.exec(QStringLiteral("delete from maindata where id in (%1, %2)").arg(id).arg(later));
    }
}

TEST_F(SearchWindowTest, HistoryRestoresIntoTheFormAfterARestartWithoutSearching)
{
    {
        auto w = window();
        choose(w->forms(), QStringLiteral("Title"), QStringLiteral("Exact match"));
        w->forms()->textEdit()->setText(QStringLiteral("waterloo"));
        ASSERT_TRUE(searchAndWait(w.get()));
        w->forms()->setAdvanced(true);
        w->forms()->setGridCell(0, GridColumn::Field, QStringLiteral("Year"));
        w->forms()->setGridCell(0, GridColumn::Condition, QStringLiteral("<"));
        w->forms()->setGridCell(0, GridColumn::Value, QStringLiteral("1975"));
        ASSERT_TRUE(searchAndWait(w.get()));
        EXPECT_EQ(sorted(w->listedIds()), QList<qint32>({1, 3}));
        ASSERT_TRUE(saveSearchHistory(history, *settings));
    }
    // Restart: a new store over the same file, the history read back, a new window.
    settings = std::make_unique<SettingsStore>(settingsDir.path() + QStringLiteral("/Kolvane.conf"));
    context.settings = settings.get();
    history = SearchHistory();
    loadSearchHistory(history, *settings);
    const auto entries = history.menuEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text, QStringLiteral("Title Exact match 'WATERLOO'"));
    EXPECT_EQ(entries[1].text, QStringLiteral("(Year < 1975)"));

    auto w = window();
    EXPECT_TRUE(w->forms()->isAdvanced()); // the form shown last
    ASSERT_TRUE(w->restoreSearch(entries[0].slot));
    SearchFormsWidget *forms = w->forms();
    EXPECT_FALSE(forms->isAdvanced());
    EXPECT_TRUE(forms->simpleForm()->isVisibleTo(w.get()));
    EXPECT_EQ(forms->fieldBox()->currentText(), QStringLiteral("Title"));
    EXPECT_EQ(forms->conditionBox()->currentText(), QStringLiteral("Exact match"));
    EXPECT_EQ(forms->textEdit()->text(), QStringLiteral("WATERLOO"));
    EXPECT_TRUE(w->listedIds().isEmpty()); // not run
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Search"));
    EXPECT_EQ(history.menuEntries().size(), 2);

    ASSERT_TRUE(w->restoreSearch(entries[1].slot));
    EXPECT_TRUE(forms->isAdvanced());
    EXPECT_EQ(forms->gridCell(0, GridColumn::Field), QStringLiteral("Year"));
    EXPECT_EQ(forms->gridCell(0, GridColumn::Value), QStringLiteral("1975"));
    EXPECT_TRUE(w->listedIds().isEmpty());
    int unused = 0;
    while (unused == entries[0].slot || unused == entries[1].slot)
        ++unused;
    EXPECT_FALSE(w->restoreSearch(unused)); // an unused slot changes nothing
    EXPECT_TRUE(forms->isAdvanced());
    ASSERT_TRUE(searchAndWait(w.get())); // the restored criteria search as they were
    EXPECT_EQ(sorted(w->listedIds()), QList<qint32>({1, 3}));
}

TEST_F(SearchWindowTest, TheCaptionShowsTheTypedValueAlsoAfterRestoringFromTheHistory)
{
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    choose(forms, QStringLiteral("Artist"), QStringLiteral("Contains"));
    forms->pickListBox()->setEditText(QStringLiteral("beat")); // no entry of the pick list
    forms->simpleSearchButton()->click();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Artist Contains beat\" - found 2 rows"));
    choose(forms, QStringLiteral("Title"), QStringLiteral("Contains"));
    forms->textEdit()->setText(QStringLiteral("n't"));
    forms->simpleSearchButton()->click();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Title Contains n't\" - found 1 row"));

    const auto entries = history.menuEntries();
    ASSERT_EQ(entries.size(), 2);
    ASSERT_TRUE(w->restoreSearch(entries[0].slot));
    EXPECT_EQ(forms->pickListBox()->currentText(), QStringLiteral("BEAT"));
    ASSERT_TRUE(searchAndWait(w.get()));
    EXPECT_EQ(sorted(w->listedIds()), QList<qint32>({1, 2}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Artist Contains BEAT\" - found 2 rows"));
}

TEST_F(SearchWindowTest, TypingStartsInTheValueAndSearchesExactlyWhatWasTyped)
{
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    choose(forms, QStringLiteral("Artist"), QStringLiteral("Contains"));
    // A new search window takes typing in its value box.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == forms->pickListBox() || focused == forms->pickListBox()->lineEdit())
        << focused->metaObject()->className();
    // The pick list suggests but never completes the text: "beat" is searched, not "beatles tribute".
    forms->pickListBox()->setEditText({});
    QTest::keyClicks(focused, QStringLiteral("beat"));
    EXPECT_EQ(forms->pickListBox()->currentText(), QStringLiteral("beat"));
    QTest::keyClick(forms->pickListBox()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(sorted(w->listedIds()), QList<qint32>({1, 2}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Artist Contains beat\" - found 2 rows"));
}

TEST_F(SearchWindowTest, RelistingDropsDeletedRowsAndFilesChangedSearchesAgain)
{
    for (int i = 0; i < 120; ++i)
        add(QStringLiteral("Many"), QStringLiteral("Song %1").arg(i), QStringLiteral("Pop"), 2001, 100);
    auto w = window();
    choose(w->forms(), QStringLiteral("Artist"), QStringLiteral("Exact match"));
    w->forms()->pickListBox()->setEditText(QStringLiteral("many"));
    ASSERT_TRUE(searchAndWait(w.get()));
    ASSERT_EQ(w->listedIds().size(), 120);
    archive.exec(QStringLiteral("delete from maindata where id in (5, 60, 61, 124)"));
    w->refreshRows(); // the main window's refreshViews
    const QList<qint32> ids = w->listedIds();
    EXPECT_EQ(ids.size(), 116);
    for (qint32 gone : {5, 60, 61, 124})
        EXPECT_FALSE(ids.contains(gone));
    // A tag command changed the files: the search runs again with the form's criteria.
    archive.exec(QStringLiteral("update maindata set dArtist = 'Other' where id = 6"));
    w->filesChanged();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_EQ(w->listedIds().size(), 115);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Artist Exact match many\" - found 115 rows"));
}

TEST_F(SearchWindowTest, AbortSearchKeepsTheRowsFoundSoFar)
{
    for (int i = 0; i < 400; ++i)
        add(QStringLiteral("Many"), QStringLiteral("Song %1").arg(i), QStringLiteral("Pop"), 2001, 100);
    auto w = window();
    choose(w->forms(), QStringLiteral("Title"), QStringLiteral("Contains"));
    w->forms()->textEdit()->setText(QStringLiteral("song"));
    // The search holds after 150 rows until the user has pressed "Abort search".
    SearchGate gate(*w, 150);
    w->runSearch();
    EXPECT_TRUE(w->abortAction()->isVisible() && w->isSearching());
    ASSERT_TRUE(waitUntil([&] { return gate.held(); }));
    w->abortAction()->trigger();
    gate.open();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_FALSE(w->abortAction()->isVisible());
    const int found = int(w->listedIds().size());
    EXPECT_GE(found, 100); // the first screen was listed
    EXPECT_LT(found, 400);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Title Contains song\" - found %1 rows").arg(found));
    ASSERT_TRUE(searchAndWait(w.get())); // the next search runs to its end
    EXPECT_EQ(w->listedIds().size(), 400);
}

TEST_F(SearchWindowTest, RowsAreListedWhileTheSearchRunsAndEndAsTheWholeResult)
{
    // Every third row matches, so the result is spread over the table.
    for (int i = 0; i < 900; ++i)
        add(i % 3 ? QStringLiteral("Other") : QStringLiteral("Many"), QStringLiteral("Song %1").arg(i),
            QStringLiteral("Pop"), 2001, 100);
    SimpleSearch form;
    form.field = searchFieldIndex(QStringLiteral("Title"));
    form.condition = int(searchConditions(form.kind()).indexOf(QStringLiteral("Contains")));
    form.value = QStringLiteral("song");
    const QList<qint32> whole = [&] {
        QList<qint32> ids;
        kolvane::runSearch(archive.connection(), simpleSearchStatement(form),
                           [&ids](const Statement &row) { ids.append(row.toInt(0)); });
        return ids;
    }();
    ASSERT_EQ(whole.size(), 900);

    auto w = window();
    choose(w->forms(), QStringLiteral("Title"), QStringLiteral("Contains"));
    w->forms()->textEdit()->setText(QStringLiteral("song"));
    // The search holds after 300 rows: the rows found before are listed meanwhile, and the
    // window's events run.
    SearchGate gate(*w, 300);
    w->runSearch();
    int listedWhileHeld = -1;
    ASSERT_TRUE(waitUntil([&] {
        listedWhileHeld = int(w->resultList()->model()->rowCount());
        return gate.held() && listedWhileHeld > 0;
    }));
    EXPECT_TRUE(w->isSearching());
    EXPECT_LT(listedWhileHeld, 900);
    gate.open();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_TRUE(w->resultList()->isVisible());
    // The same rows in the same order as the engine returns them in one pass.
    EXPECT_EQ(w->listedIds(), whole);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Title Contains song\" - found 900 rows"));
}

TEST_F(SearchWindowTest, ANewSearchReplacesTheRunningOne)
{
    for (int i = 0; i < 600; ++i)
        add(i % 2 ? QStringLiteral("Odd") : QStringLiteral("Even"), QStringLiteral("Song %1").arg(i),
            QStringLiteral("Pop"), 2001, 100);
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    choose(forms, QStringLiteral("Title"), QStringLiteral("Contains"));
    forms->textEdit()->setText(QStringLiteral("song"));
    // The first search holds after 150 rows; once they show, the user types a new value and
    // searches: the form stays usable.
    SearchGate gate(*w, 150);
    w->runSearch();
    ASSERT_TRUE(waitUntil([&] { return gate.held() && w->resultList()->model()->rowCount() > 0; }));
    const int listedWhenReplaced = int(w->resultList()->model()->rowCount());
    ASSERT_TRUE(forms->isEnabled());
    choose(forms, QStringLiteral("Artist"), QStringLiteral("Exact match"));
    forms->pickListBox()->setEditText(QStringLiteral("odd"));
    forms->simpleSearchButton()->click();
    gate.open();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_GT(listedWhenReplaced, 0); // the first search was replaced after it had listed rows
    EXPECT_FALSE(w->isSearching());
    EXPECT_FALSE(w->abortAction()->isVisible());
    const QList<qint32> ids = w->listedIds();
    ASSERT_EQ(ids.size(), 300);
    for (qint32 id : ids)
        ASSERT_EQ((id - 5) % 2, 1) << id; // ids 6, 8, ... are the "Odd" rows (1 to 4 are the fixture's)
    EXPECT_EQ(w->windowTitle(), QStringLiteral("\"Artist Exact match odd\" - found 300 rows"));
    EXPECT_EQ(captionRefreshes, 1); // only the search that ended named its rows
    // Both searches went into the history, the replacing one last.
    const auto entries = history.menuEntries();
    ASSERT_GE(entries.size(), 2);
    EXPECT_TRUE(entries.last().text.startsWith(QStringLiteral("Artist Exact match")))
        << entries.last().text.toStdString();
}

TEST_F(SearchWindowTest, SortingWhileRowsArriveSortsTheWholeResult)
{
    for (int i = 0; i < 500; ++i)
        add(QStringLiteral("Many"), QStringLiteral("Song %1").arg((i * 7919) % 1000, 4, 10, QLatin1Char('0')),
            QStringLiteral("Pop"), 2001, 100);
    auto w = window();
    choose(w->forms(), QStringLiteral("Title"), QStringLiteral("Contains"));
    w->forms()->textEdit()->setText(QStringLiteral("song"));
    ResultList *list = w->resultList();
    const int title = sectionOfKind(list->model()->columns(), KindTitle);
    // A sort asked for while the search holds after 150 rows.
    SearchGate gate(*w, 150);
    w->runSearch();
    ASSERT_TRUE(waitUntil([&] { return gate.held(); }));
    const bool sortedWhileFilling = w->isSearching() && list->isFilling();
    list->sortByColumn(title, ColumnSort::Ascending);
    gate.open();
    ASSERT_TRUE(idle(w.get()));
    EXPECT_TRUE(sortedWhileFilling);
    ResultListModel *m = list->model();
    ASSERT_EQ(m->rowCount(), 500);
    for (int i = 1; i < 500; ++i)
        ASSERT_LE(m->cellText(m->index(i - 1, 0), title), m->cellText(m->index(i, 0), title)) << i;
    EXPECT_EQ(list->view()->header()->sortIndicatorSection(), title);
}

TEST_F(SearchWindowTest, CommandLineSearchAgreesWithTheWindow)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    struct Case {
        QStringList args;
        std::function<void(SearchFormsWidget *)> fill;
    };
    const QList<Case> cases = {
        {{"Artist", "Contains", "beat"},
         [](SearchFormsWidget *f) {
             choose(f, QStringLiteral("Artist"), QStringLiteral("Contains"));
             f->pickListBox()->setEditText(QStringLiteral("beat"));
         }},
        {{"Year", ">=", "1974"},
         [](SearchFormsWidget *f) {
             choose(f, QStringLiteral("Year"), QStringLiteral(">="));
             f->pickListBox()->setEditText(QStringLiteral("1974"));
         }},
        {{"--where", "Genre", "Exact match", "rock", "OR", "--where", "Title", "Contains", "'", "AND", "--where",
          "Year", "<", "2000"},
         [](SearchFormsWidget *f) {
             f->setAdvanced(true);
             const QStringList cells = {"Genre", "Exact match", "rock", "OR", "Title", "Contains",
                                        "'",     "AND",         "Year", "<",  "2000",  "IGNORE"};
             for (int i = 0; i < cells.size(); ++i)
                 f->setGridCell(i / 4, GridColumn(i % 4), cells[i]);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        auto w = window();
        c.fill(w->forms());
        ASSERT_TRUE(searchAndWait(w.get()));
        const RunResult r = runProgram(cliPath(), QStringList{QStringLiteral("--archive"),
                                                              archive.folder() + QStringLiteral("/kolvane.db"),
                                                              QStringLiteral("search")}
                                                      + c.args + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QList<qint32> ids;
        for (const QJsonValue &row : o.value(QStringLiteral("rows")).toArray())
            ids << row.toObject().value(QStringLiteral("Id")).toInt();
        EXPECT_FALSE(ids.isEmpty());
        EXPECT_EQ(sorted(ids), sorted(w->listedIds()));
        EXPECT_EQ(o.value(QStringLiteral("caption")).toString(), w->windowTitle());
    }
}

TEST_F(SearchWindowTest, GridCellEditorsFollowTheRowsKind)
{
    auto w = window();
    SearchFormsWidget *forms = w->forms();
    forms->setAdvanced(true);
    // One row for each kind of field: date, number and text.
    forms->setGridCell(0, GridColumn::Field, QStringLiteral("Date Added"));
    forms->setGridCell(1, GridColumn::Field, QStringLiteral("Year"));
    forms->setGridCell(2, GridColumn::Field, QStringLiteral("Title"));
    QTableWidget *grid = forms->grid();
    QAbstractItemDelegate *delegate = grid->itemDelegate();
    // Does what the view does when editing starts: creates the editor, then loads the cell into
    // it. No view closes these editors, so the caller owns them, and destroying one also detaches
    // it from the viewport.
    auto editorAt = [&](int row, GridColumn column) {
        QWidget *e = delegate->createEditor(grid->viewport(), QStyleOptionViewItem(),
                                            grid->model()->index(row, int(column)));
        delegate->setEditorData(e, grid->model()->index(row, int(column)));
        return std::unique_ptr<QWidget>(e);
    };
    // Date rows: a date picker on the cell's date that writes the short date format back.
    auto date = editorAt(0, GridColumn::Value);
    auto *dateEdit = qobject_cast<QDateEdit *>(date.get());
    ASSERT_NE(dateEdit, nullptr);
    // No value was entered in this row, so a date row starts on today.
    EXPECT_EQ(dateEdit->date(), QDate::currentDate());
    dateEdit->setDate(QDate(2026, 11, 30));
    // Changing the picker alone leaves the cell as it was; this call is what writes the value
    // back.
    delegate->setModelData(dateEdit, grid->model(), grid->model()->index(0, int(GridColumn::Value)));
    EXPECT_EQ(forms->gridCell(0, GridColumn::Value), searchDateText(QDate(2026, 11, 30)));
    // Number rows: an up-down editor up to 32000; conditions of the kind (all six, "<=" corrected later).
    auto number = editorAt(1, GridColumn::Value);
    auto *spin = qobject_cast<QSpinBox *>(number.get());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->maximum(), 32000);
    auto condition = editorAt(1, GridColumn::Condition);
    // The editor offers all six conditions of the kind, although the grid corrects "<=" once it is
    // chosen.
    EXPECT_EQ(qobject_cast<QComboBox *>(condition.get())->count(), 6);
    // Text rows: a plain edit and the two text conditions; combine offers the three words.
    auto text = editorAt(2, GridColumn::Value);
    EXPECT_NE(qobject_cast<QLineEdit *>(text.get()), nullptr);
    // The temporary owner lives until the end of the whole expression, so the editor still exists
    // when its items are counted.
    EXPECT_EQ(qobject_cast<QComboBox *>(editorAt(2, GridColumn::Condition).get())->count(), 2);
    EXPECT_EQ(qobject_cast<QComboBox *>(editorAt(2, GridColumn::Combine).get())->count(), 3);
    EXPECT_EQ(qobject_cast<QComboBox *>(editorAt(2, GridColumn::Field).get())->count(), 21); // none + 20
}

// Closing the window while its search runs stops the search; the window closes once it has ended,
// and no event loop ran inside the search (a timer of the window's thread ran while it worked).
TEST_F(SearchWindowTest, ClosingTheWindowDuringASearchStopsItAndClosesAfterIt)
{
    for (int i = 0; i < 400; ++i)
        add(QStringLiteral("Many"), QStringLiteral("Song %1").arg(i), QStringLiteral("Pop"), 2001, 100);
    auto *w = new SearchWindow(context, SearchWindow::SearchMode);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    QPointer<SearchWindow> guard(w);
    choose(w->forms(), QStringLiteral("Title"), QStringLiteral("Contains"));
    w->forms()->textEdit()->setText(QStringLiteral("song"));
    SearchGate gate(*w, 150);
    bool tickedWhileSearching = false;
    QTimer::singleShot(0, w, [&] { tickedWhileSearching = w->isSearching(); });
    w->runSearch();
    EXPECT_TRUE(w->isSearching()); // runSearch returned while the search works
    ASSERT_TRUE(waitUntil([&] { return gate.held(); }));
    EXPECT_TRUE(tickedWhileSearching);
    EXPECT_FALSE(w->close()); // refused until the search has ended
    EXPECT_TRUE(w->closePending());
    gate.open();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
}
