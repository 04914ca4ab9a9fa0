/*
 * Lets the user edit the saved file-name formats and pick one. choose() loads them from the
 * settings into the list, runs the dialog and returns the picked text. Adding, modifying and
 * deleting change only the list items; done(), which every way of closing passes through, writes
 * the whole list back. The list is therefore the working copy, and the settings stay as they were
 * until the dialog closes.
 */
#include "fileops/predefinedformatsdialog.h"

#include "app/countednoun.h"
#include "fileops/editfileformatdialog.h"
#include "fileops/filenameformat.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kolvane::gui {

PredefinedFormatsDialog::PredefinedFormatsDialog(SettingsStore *settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("PredefinedFormatsDialog"));
    setWindowTitle(QStringLiteral("Select predefined formats"));
    resize(460, 320);
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("PredefinedList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Format"), QStringLiteral("Result")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *create = new QAction(QStringLiteral("Create &new format"), m_list);
    auto *modify = new QAction(QStringLiteral("&Modify format"), m_list);
    auto *remove = new QAction(QStringLiteral("&Delete format"), m_list);
    connect(create, &QAction::triggered, this, &PredefinedFormatsDialog::addFormat);
    connect(modify, &QAction::triggered, this, &PredefinedFormatsDialog::modifyFormat);
    connect(remove, &QAction::triggered, this, &PredefinedFormatsDialog::deleteFormats);
    m_list->addActions({create, modify, remove});
    // Only the context menu follows the selection. The buttons stay enabled, so the methods behind
    // them check for an empty selection themselves.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this, modify, remove] {
        modify->setEnabled(!m_list->selectedItems().isEmpty());
        remove->setEnabled(!m_list->selectedItems().isEmpty());
    });
    // The slot ignores the signal's item and reads the selection, which the double click has
    // already set.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &PredefinedFormatsDialog::takeFocused);
    layout->addWidget(m_list, 1);

    auto *buttons = new QDialogButtonBox(this);
    // Buttons with ActionRole do not close the dialog by themselves. "&Ok" is one of them so that
    // takeFocused() can keep the dialog open when nothing is selected.
    auto add = [buttons](const char *text) {
        return buttons->addButton(QString::fromLatin1(text), QDialogButtonBox::ActionRole);
    };
    connect(add("&Add"), &QPushButton::clicked, this, &PredefinedFormatsDialog::addFormat);
    connect(add("&Modify"), &QPushButton::clicked, this, &PredefinedFormatsDialog::modifyFormat);
    connect(add("&Delete"), &QPushButton::clicked, this, &PredefinedFormatsDialog::deleteFormats);
    QPushButton *ok = add("&Ok");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PredefinedFormatsDialog::takeFocused);
    connect(buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    layout->addWidget(buttons);
}

QString PredefinedFormatsDialog::choose()
{
    // Cleared first, so that a cancel after an earlier choice returns an empty text and not the
    // old format.
    m_result.clear();
    readList();
    exec();
    return m_result;
}

void PredefinedFormatsDialog::readList()
{
    // The list is emptied because choose() can be called again on the same dialog; without this
    // the formats would appear twice and done() would save them twice.
    m_list->clear();
    for (const QString &f :
         parsePredefinedFormats(m_settings ? m_settings->readRegString(keys::RENAME_FORMAT_PREDEFINED) : QString()))
        addItem(f);
}

void PredefinedFormatsDialog::addItem(const QString &format)
{
    auto *item = new QTreeWidgetItem(m_list);
    item->setText(0, format);
    // The explanation is worked out from the format each time and not saved; only column 0 goes
    // back to the settings.
    item->setText(1, expandFileNameFormat(format).explanation);
}

void PredefinedFormatsDialog::addFormat()
{
    EditFileFormatDialog edit(this);
    edit.setFormat(QString());
    edit.exec();
    // The edit dialog's own accepted() decides, not the result of exec(). The new entry goes to
    // the end of the list, and so to the end of the saved order.
    if (edit.accepted())
        addItem(edit.format());
}

void PredefinedFormatsDialog::modifyFormat()
{
    // value(0) gives a null pointer for an empty selection, where first() would not be allowed.
    QTreeWidgetItem *item = m_list->selectedItems().value(0);
    if (!item)
        return;
    EditFileFormatDialog edit(this);
    edit.setFormat(item->text(0));
    edit.exec();
    if (edit.accepted()) {
        // The item is changed in place, so the format keeps its position; both columns have to be
        // set together to stay in step.
        item->setText(0, edit.format());
        item->setText(1, expandFileNameFormat(edit.format()).explanation);
    }
}

void PredefinedFormatsDialog::deleteFormats()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    if (QMessageBox::question(this, QStringLiteral("Confirm"),
                              QStringLiteral("Delete %1?")
                                  .arg(countedNoun(selected.size(), QLatin1StringView("predefined format"),
                                                   QLatin1StringView("predefined formats"))))
        != QMessageBox::Yes)
        return;
    // Deleting a QTreeWidgetItem also takes it out of its tree. The loop runs over a separate list
    // of pointers, so the removal does not disturb it.
    qDeleteAll(selected);
}

void PredefinedFormatsDialog::takeFocused()
{
    // The entry the user picked: the selected one (a list always has a current entry once it
    // holds the focus, so the selection says what was chosen).
    QTreeWidgetItem *item = m_list->selectedItems().value(0);
    if (!item) {
        QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Select a format first."));
        return;
    }
    // Set before accept(), which ends the exec() that choose() is waiting in.
    m_result = item->text(0);
    accept();
}

// accept() and reject() both end here, so Cancel drops the choice but not the edits: add a format,
// press Cancel, and choose() returns an empty text while the new format is saved.
void PredefinedFormatsDialog::done(int result)
{
    // Whichever button closed the dialog, the list is written back.
    if (m_settings) {
        QStringList formats;
        // Read from top to bottom, so the saved order is the order shown.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            formats << m_list->topLevelItem(i)->text(0);
        m_settings->writeRegString(keys::RENAME_FORMAT_PREDEFINED, joinPredefinedFormats(formats));
    }
    QDialog::done(result);
}

} // namespace kolvane::gui
