#pragma once

#include "search/searchforms.h"
#include "search/searchgrid.h"
#include "search/searchhistory.h"
#include "search/searchstatement.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kolvane {

class Connection;
class SearchPickLists;
class SettingsStore;

// The forms of one search window without widgets: what they hold, which settings they read and
// write, and what a search runs. The window shows this state in its widgets and forwards the
// user's choices to it; everything here is testable without a display.
//
//   SearchFormModel model({settings, history, pickLists, &connection, general.searchRefreshPicklists});
//   model.load();                          // window created in search mode
//   model.setField(i);                     // the field list's choice ("field changed")
//   model.setCondition(j);                 // the condition list's choice
//   model.setValue(text) / setDate(d);     // the value editors
//   SearchStatement s = model.startSearch();   // runSearch: statement of the form shown, history entry
//   ... runSearch(connection, s, ...) ...
//   window caption: model.caption(count, shownValue)
class SearchFormModel
{
public:
    struct Context {
        SettingsStore &settings;
        SearchHistory &history;       // shared by every search window
        SearchPickLists &pickLists;   // shared by every search window
        Connection *connection;       // for the pick lists and the text index; none: pick lists stay empty
        bool refreshPickLists = true; // SEARCH_REFRESH_PICKLISTS
        QLocale locale = QLocale::system();
    };

    // No field, no condition, the simple form, today's date in the date edit.
    explicit SearchFormModel(Context context);

    // Creating a window in search mode: the field from LASTSEARCHFIELD (Artist when missing), then
    // "field changed" without writing the field back; the advanced form when LASTSEARCHTYPE is 1.
    // Engine errors while loading a pick list propagate.
    void load();

    // The simple form.
    int field() const { return m_form.field; }
    // "Field changed": writes LASTSEARCHFIELD; with a field, loads its pick list (the value
    // becomes the list's first text, or empty), fills the condition list for its kind and selects
    // the stored condition of that kind (the first, "Contains" or "=", when missing). Returns false when the setting could
    // not be written (reported by the store); the field is changed all the same.
    bool setField(int field);
    SimpleValueEditor valueEditor() const { return simpleValueEditor(m_form.field); }
    const QStringList &conditions() const { return searchConditions(m_form.kind()); }
    int condition() const { return m_form.condition; }
    // "Condition changed": selects it and writes LASTSEARCHCONDITION_CHAR or _INT.
    bool setCondition(int condition);
    const QStringList &pickListTexts() const { return m_pickList; }
    const QString &value() const { return m_form.value; }
    void setValue(const QString &value) { m_form.value = value; }
    QDate date() const { return m_form.date; }
    void setDate(const QDate &date) { m_form.date = date; }
    const SimpleSearch &simpleSearch() const { return m_form; }

    // The advanced form.
    bool isAdvanced() const { return m_advanced; }
    // The "Advanced..." toggles: shows one form or the other and writes LASTSEARCHTYPE.
    bool setAdvanced(bool advanced);
    SearchGrid &grid() { return m_grid; }
    const SearchGrid &grid() const { return m_grid; }
    QList<GridCorrection> validateGrid(const QDate &today = QDate::currentDate())
    {
        return validateSearchGrid(m_grid, today, m_context.locale);
    }
    QString readableStatement() const { return kolvane::readableStatement(m_grid, m_context.locale); }

    // runSearch before the statement runs: the statement of the form shown (empty: nothing to
    // search, the count is 0) and its history entry, added to the shared history (for the simple
    // form only when a field and a condition are chosen).
    SearchStatement startSearch();
    // The window caption after the search (the shown value is what the simple form shows).
    QString caption(int count, const QString &shownValue) const;

    // restoreSearch: puts a history slot into the forms without searching; switches the form
    // (writing LASTSEARCHTYPE); for a simple slot chooses the field and the condition (writing
    // them as the user's choices would) and sets the value. False for an unused slot (nothing
    // changes).
    bool restore(int slot);

private:
    void fieldChanged();

    Context m_context;
    SimpleSearch m_form;
    QStringList m_pickList;
    bool m_advanced = false;
    SearchGrid m_grid;
};

} // namespace kolvane
