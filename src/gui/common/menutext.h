#pragma once

#include <QKeySequence>
#include <QString>

namespace kolvane::gui {

// A menu entry's text with the keys that run it, for an entry whose keys belong to another
// action (the main window's Ctrl+O hands itself to the active list): the menu shows the keys in
// its shortcut column, in the desktop's own writing ("Ctrl+O").
inline QString withKeys(const QString &text, const QKeySequence &keys)
{
    return text + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
}

} // namespace kolvane::gui
