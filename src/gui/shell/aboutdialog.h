#pragma once

#include <QDialog>

namespace kolvane::gui {

// "About Kolvane": the program's name and "Version " with the four numbers of its version.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // "Version a.b.c.d" from the build's version (missing numbers are 0).
    static QString versionText();
};

} // namespace kolvane::gui
