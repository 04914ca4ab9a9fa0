#pragma once

#include <QDialog>

namespace kolvane::gui {

// The first-run dialog "Welcome to Kolvane": asks whether to search the local drives for audio
// files, with "Search" (default) and "&Cancel".
class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget *parent = nullptr);

    // Shows the dialog modally; true when "Search" was pressed.
    bool askSearch();
};

} // namespace kolvane::gui
