#pragma once

#include <QString>

class QWidget;

namespace kolvane::gui {

// The program's four kinds of modal message boxes, captioned "Kolvane". While a box is up the
// normal arrow cursor is shown, also during a busy phase.
void showErrorBox(QWidget *parent, const QString &text);
// The same with a detailed text behind "Show Details..." (empty: none).
void showErrorBox(QWidget *parent, const QString &text, const QString &details);
void showInformationBox(QWidget *parent, const QString &text);
void showPlainBox(QWidget *parent, const QString &text);
// A question with "Yes" and "No"; true for "Yes".
bool askYesNo(QWidget *parent, const QString &text);

} // namespace kolvane::gui
