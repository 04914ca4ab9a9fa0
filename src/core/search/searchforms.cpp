/*
 * Chooses the simple form's value editor for a field and turns a history slot back into form
 * contents. Restoring depends on that choice: the editor decides whether the stored text is kept,
 * read as a number or read as a date.
 */
#include "search/searchforms.h"

#include "search/picklists.h"

namespace kolvane {

SimpleValueEditor simpleValueEditor(int field)
{
    if (field < 0 || field >= searchFieldCount())
        return SimpleValueEditor::None;
    const SearchField &f = searchField(field);
    // Asked before the kind, so a pick list wins over the editor its kind would give.
    if (SearchPickLists::hasPickList(f.column))
        return SimpleValueEditor::PickList;
    switch (f.kind) {
    case SearchValueKind::Date:
        return SimpleValueEditor::Date;
    case SearchValueKind::Number:
        return SimpleValueEditor::Number;
    case SearchValueKind::Text:
        return SimpleValueEditor::Text;
    case SearchValueKind::None:
        break;
    }
    return SimpleValueEditor::None;
}

RestoredSearch restoreSearch(const SearchHistory &history, int slot, const QLocale &locale)
{
    RestoredSearch r;
    // Also stops an index outside the slots before slot() is reached.
    if (!history.isUsed(slot))
        return r;
    const SearchHistoryEntry &e = history.slot(slot);
    r.used = true;
    r.advanced = e.advanced;
    if (e.advanced) {
        r.rows = e.rows;
        return r;
    }
    for (int i = 0; i < searchFieldCount(); ++i) {
        if (searchField(i).caption == e.simple.field) {
            r.simple.field = i;
            break;
        }
    }
    // Needs the field set first, since its kind selects the list: "<" on a number field gives 2,
    // while on a text field it gives -1.
    r.simple.condition = int(searchConditions(r.simple.kind()).indexOf(e.simple.condition));
    switch (simpleValueEditor(r.simple.field)) {
    case SimpleValueEditor::PickList:
    case SimpleValueEditor::Text:
        r.simple.value = e.simple.value;
        break;
    case SimpleValueEditor::Number:
        // Normalizes the text: "7.9" comes back as "7", "12abc" as "0".
        r.simple.value = QString::number(searchNumber(e.simple.value, locale));
        break;
    case SimpleValueEditor::Date:
        r.simple.date = readSearchDate(e.simple.value, locale).value_or(QDate());
        break;
    case SimpleValueEditor::None:
        r.simple.value = e.simple.value;
        break;
    }
    return r;
}

} // namespace kolvane
