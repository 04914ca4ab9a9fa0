/*
 * Shows a file plan for approval and changes no file itself. setPlan() replaces the previous
 * contents: files that are ready or already in place become lines of the list, while the plan's
 * error and every other file's message go to the box below, which stays hidden when there is
 * nothing to say. Closing with Organize just accepts the dialog; carrying out the plan is the
 * caller's part.
 */
#include "fileops/organizerpreviewdialog.h"

#include "fileops/organizermessages.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane::gui {

OrganizerPreviewDialog::OrganizerPreviewDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrganizerPreviewDialog"));
    setWindowTitle(QStringLiteral("File Organizer - Preview"));
    resize(820, 500);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<h3>Preview</h3>"), this));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("PreviewList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("New path"), QStringLiteral("Old path")});
    // Lines are kept in order of new path, so a line's position says nothing about its index in
    // the plan.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    // "Explore old path" and "Explore new path": the file browser on the focused line's folder.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const auto &[text, column] : {std::pair{"Explore old path", 1}, std::pair{"Explore new path", 0}}) {
        auto *explore = new QAction(QString::fromLatin1(text), m_list);
        // A lambda can't capture a structured binding before C++20, so the column is copied to a
        // plain variable. Each action keeps its own: 1 reads the old path, 0 the new one.
        const int c = column;
        connect(explore, &QAction::triggered, this, [this, c] {
            if (QTreeWidgetItem *item = m_list->currentItem()) {
                // The new path's folder may not exist yet: the nearest folder that does.
                QString folder = QFileInfo(item->text(c)).absolutePath();
                while (!folder.isEmpty() && folder != QLatin1String("/") && !QFileInfo(folder).isDir())
                    folder = QFileInfo(folder).absolutePath();
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            }
        });
        m_list->addAction(explore);
    }
    layout->addWidget(m_list, 1);
    m_what = new QLabel(this);
    layout->addWidget(m_what);
    m_messages = makeOrganizerMessagesBox(this);
    m_messages->setObjectName(QStringLiteral("PreviewMessages"));
    m_messages->setReadOnly(true);
    m_messages->setMaximumHeight(130);
    m_messages->hide();
    layout->addWidget(m_messages);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(QStringLiteral("&Organize!"), QDialogButtonBox::AcceptRole);
    go->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void OrganizerPreviewDialog::setPlan(const FilePlan &plan)
{
    m_list->clear();
    m_messages->clear();
    // The box reappears only if a message is appended below, so it must be hidden again for each
    // plan.
    m_messages->hide();
    // Any operation other than Copy is worded as a move.
    m_what->setText(
        QStringLiteral("Files will be %1 from old path to new path")
            .arg(plan.operation == FileOperation::Copy ? QStringLiteral("copied") : QStringLiteral("moved")));
    if (!plan.error.isEmpty()) {
        m_messages->append(organizerMessageHtml(plan.error));
        m_messages->show();
    }
    for (const PlannedFile &f : plan.files) {
        if (f.status == PlanStatus::Ready || f.status == PlanStatus::AlreadyThere) {
            auto *item = new QTreeWidgetItem(m_list);
            item->setText(0, f.target);
            item->setText(1, f.source);
            if (!f.repairs.isEmpty())
                item->setToolTip(0, f.repairs);
            continue;
        }
        // A conflict skips organizerMessageHtml(), so it gets the prefix but never a Description
        // link; the other statuses are formatted by their opening words.
        m_messages->append(f.status == PlanStatus::Conflict ? QStringLiteral("Conflict: ") + f.message.toHtmlEscaped()
                                                            : organizerMessageHtml(f.message));
        m_messages->show();
    }
    // Measured only once the lines are in, since the width comes from their contents.
    m_list->resizeColumnToContents(0);
}

QString OrganizerPreviewDialog::messages() const
{
    return m_messages->toPlainText();
}

} // namespace kolvane::gui
