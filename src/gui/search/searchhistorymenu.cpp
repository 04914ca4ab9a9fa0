/*
 * Rebuilds a menu from the search history, so each call replaces the entries an earlier one
 * listed.
 */
#include "search/searchhistorymenu.h"

#include "search/searchhistory.h"

#include <QAction>
#include <QMenu>

namespace kolvane::gui {

void fillSearchHistoryMenu(QMenu *menu, const SearchHistory &history, const std::function<void(int slot)> &chosen)
{
    menu->clear();
    const auto entries = history.menuEntries();
    if (entries.isEmpty()) {
        menu->addAction(QStringLiteral("(no searches yet)"))->setEnabled(false);
        return;
    }
    for (const auto &entry : entries) {
        // "&" in a description is text, not a mnemonic.
        QString text = entry.text;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *a = menu->addAction(text);
        const int slot = entry.slot;
        // The lambda copies chosen and slot because it runs after this function has returned; with
        // menu as context, the connection ends with the menu.
        QObject::connect(a, &QAction::triggered, menu, [chosen, slot] { chosen(slot); });
    }
}

} // namespace kolvane::gui
