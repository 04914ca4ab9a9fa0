/*
 * Holds the state of a search window's two forms and writes the user's choices to the settings as
 * they are made. Choosing a field writes it and then lets fieldChanged rebuild the pick list,
 * value and condition that depend on it; load shares that path without the write. startSearch
 * turns the form shown into a history entry and a statement, and restore goes the other way by
 * passing a history slot through the same setters.
 */
#include "search/searchformmodel.h"

#include "search/picklists.h"
#include "search/searchrun.h"
#include "search/searchsettings.h"

namespace kolvane {

SearchFormModel::SearchFormModel(Context context) : m_context(std::move(context))
{
    m_form.date = QDate::currentDate(); // the date edit starts at today
}

void SearchFormModel::load()
{
    // A new user meets the form ready to use: Artist / Contains when no field was chosen before.
    m_form.field = readLastSearchField(m_context.settings);
    if (m_form.field < 0)
        m_form.field = searchFieldIndex(QStringLiteral("Artist"));
    fieldChanged();
    // Assigned directly, because setAdvanced would write the setting just read.
    m_advanced = readLastSearchAdvanced(m_context.settings);
}

void SearchFormModel::fieldChanged()
{
    // The list and condition belong to the previous field, so they go first; an early return or a
    // failed load then leaves neither behind. The value is replaced only for a pick-list field, so
    // typed text survives a change between other fields.
    m_pickList.clear();
    m_form.condition = -1;
    if (m_form.field < 0)
        return;
    if (valueEditor() == SimpleValueEditor::PickList) {
        if (m_context.connection)
            m_pickList = m_context.pickLists.load(*m_context.connection, searchField(m_form.field).column,
                                                  m_context.refreshPickLists);
        m_form.value = m_pickList.isEmpty() ? QString() : m_pickList.first();
    }
    m_form.condition = readLastSearchCondition(m_context.settings, m_form.kind());
    // A chosen field always has a condition: the first one ("Contains" for texts) when none is stored.
    if (m_form.condition < 0 && !conditions().isEmpty())
        m_form.condition = 0;
}

bool SearchFormModel::setField(int field)
{
    m_form.field = field >= 0 && field < searchFieldCount() ? field : -1;
    const bool written = writeLastSearchField(m_context.settings, m_form.field);
    fieldChanged();
    return written;
}

bool SearchFormModel::setCondition(int condition)
{
    // The index is checked against the current field's list, so the field must be set first. An
    // index outside it becomes -1, and that -1 is passed to the settings as well.
    m_form.condition = condition >= 0 && condition < conditions().size() ? condition : -1;
    return writeLastSearchCondition(m_context.settings, m_form.kind(), m_form.condition);
}

bool SearchFormModel::setAdvanced(bool advanced)
{
    m_advanced = advanced;
    return writeLastSearchAdvanced(m_context.settings, advanced);
}

SearchStatement SearchFormModel::startSearch()
{
    // Without a connection there is nothing to ask, so the statement is built as if the text index
    // were available.
    const TextIndexUse textIndex = m_context.connection ? plannedTextIndexUse(*m_context.connection)
                                                        : TextIndexUse(TextIndex::Available);
    if (m_advanced) {
        // The advanced grid is recorded whatever its rows hold, while the simple form must first
        // be complete.
        m_context.history.add(advancedHistoryEntry(m_grid, m_context.locale));
        return advancedSearchStatement(m_grid, m_context.locale, nullptr, textIndex);
    }
    if (!m_form.isComplete())
        return {};
    m_context.history.add(simpleHistoryEntry(m_form, m_context.locale));
    return simpleSearchStatement(m_form, m_context.locale, textIndex);
}

QString SearchFormModel::caption(int count, const QString &shownValue) const
{
    return m_advanced ? advancedSearchCaption(count) : simpleSearchCaption(m_form, shownValue, count);
}

bool SearchFormModel::restore(int slot)
{
    const RestoredSearch r = restoreSearch(m_context.history, slot, m_context.locale);
    if (!r.used)
        return false;
    setAdvanced(r.advanced);
    if (r.advanced) {
        m_grid = r.rows;
        return true;
    }
    // The order matters: setField selects a stored condition and, for a pick list, its first text,
    // so the restored condition and value must come afterwards or they would be overwritten.
    setField(r.simple.field);
    setCondition(r.simple.condition);
    if (r.simple.kind() == SearchValueKind::Date) {
        if (r.simple.date.isValid())
            m_form.date = r.simple.date;
    } else {
        m_form.value = r.simple.value;
    }
    return true;
}

} // namespace kolvane
