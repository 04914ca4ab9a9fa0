/*
 * Builds the whole dialog once, in its constructor: icon, name, description and version stacked
 * above an OK button, with the version text made by a static helper that needs no dialog.
 */
#include "aboutdialog.h"

#include "common/themeicons.h"
#include "version.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace kolvane::gui {

QString AboutDialog::versionText()
{
    QStringList parts = versionString().split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return QStringLiteral("Version ") + parts.mid(0, 4).join(QLatin1Char('.'));
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About Kolvane"));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AboutIcon"));
    icon->setPixmap(themeIcon(ThemeIcon::Kolvane).pixmap(QSize(64, 64)));
    auto *name = new QLabel(QStringLiteral("Kolvane"), this);
    QFont f = name->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.8);
    name->setFont(f);
    auto *what = new QLabel(QStringLiteral("A catalogue of your audio files"), this);
    auto *version = new QLabel(versionText(), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    auto *layout = new QVBoxLayout(this);
    // The list's order is the order from top to bottom.
    for (QLabel *l : {icon, name, what, version}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addWidget(buttons);
    // Accepting hides the dialog without deleting it, so the same object can be shown again.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

} // namespace kolvane::gui
