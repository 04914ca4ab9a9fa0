/*
 * Lets the user pick archive checks, runs them and reports whether rows were removed. run() loads
 * the boxes from the settings, shows the dialog modally and stores the boxes afterwards; each
 * press of the check button in between goes through runChecks(). That method passes the dialog
 * itself to runArchiveCheck() as its user interface, so questions, result lines and progress come
 * back through the overrides at the end. The progress calls are relayed to a child window, which
 * also holds the cancel flag.
 */
#include "maintenance/checkarchivedialog.h"

#include "archive/databaseerror.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "maintenance/checkprogresswindow.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

CheckArchiveDialog::CheckArchiveDialog(Connection &connection, SettingsStore &store, std::function<CheckMedia()> media,
                                       QWidget *parent)
    : QDialog(parent), m_connection(connection), m_store(store), m_media(std::move(media))
{
    setObjectName(QStringLiteral("CheckArchiveDialog"));
    setWindowTitle(QStringLiteral("Check archive"));
    m_fixed = new QCheckBox(QStringLiteral("Remove references to files where fixed drives no longer exists"), this);
    m_network = new QCheckBox(QStringLiteral("Remove references where files are seated on a network and the computer "
                                             "referenced is not accessible"),
                              this);
    m_individual = new QCheckBox(QStringLiteral("Remove files where media is present, but file no longer exists "
                                                "(slow routine, because it checks individual files)"),
                                 this);
    m_results = new QPlainTextEdit(this);
    m_results->setObjectName(QStringLiteral("CheckResults"));
    m_results->setReadOnly(true);
    m_results->setMinimumSize(520, 200);
    m_check = new QPushButton(QStringLiteral("&Check archive"), this);
    m_check->setObjectName(QStringLiteral("CheckButton"));
    m_check->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(m_check, &QPushButton::clicked, this, &CheckArchiveDialog::runChecks);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, 14); });
    m_progress = new CheckProgressWindow(this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_check);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fixed);
    layout->addWidget(m_network);
    layout->addWidget(m_individual);
    layout->addWidget(m_results, 1);
    layout->addLayout(buttons);
}

bool CheckArchiveDialog::run()
{
    // Cleared on each call, because the same dialog object can be shown again and the result must
    // cover this showing alone.
    m_changed = false;
    m_fixed->setChecked(m_store.readBoolOr(keys::CHECK_FIXED_DRIVES, true));
    m_network->setChecked(m_store.readBoolOr(keys::CHECK_NETWORK_COMPUTERS, false));
    m_individual->setChecked(m_store.readBoolOr(keys::CHECK_INDIVIDUAL_FILES, false));
    exec();
    // Runs however the dialog was closed, so the ticks are remembered even if no check was
    // started.
    storeBoxes();
    return m_changed;
}

void CheckArchiveDialog::storeBoxes()
{
    m_store.writeValues({{keys::CHECK_FIXED_DRIVES, m_fixed->isChecked()},
                         {keys::CHECK_NETWORK_COMPUTERS, m_network->isChecked()},
                         {keys::CHECK_INDIVIDUAL_FILES, m_individual->isChecked()}},
                        SettingsStore::writeFailureMessage(QStringLiteral("Validity check")));
}

void CheckArchiveDialog::runChecks()
{
    CheckOptions options;
    options.absentFixedDrives = m_fixed->isChecked();
    options.unreachableComputers = m_network->isChecked();
    options.individualFiles = m_individual->isChecked();
    // The dialog's own controls wait (the progress window, its child, must stay usable).
    const QList<QWidget *> controls{m_fixed, m_network, m_individual, m_check};
    for (QWidget *w : controls)
        w->setEnabled(false);
    try {
        // The override cursors form a stack, so each one set needs exactly one restore: here on
        // success, or in the handler below when the check throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The media are asked for at every run rather than kept, so a second run in the same
        // showing works with what the callback reports then.
        const CheckOutcome outcome = runArchiveCheck(m_connection, m_media(), options, *this);
        QApplication::restoreOverrideCursor();
        // Accumulates over the runs of one showing: a first run that deletes rows followed by a
        // second that deletes none still gives true.
        m_changed = m_changed || outcome.changed;
    } catch (const DatabaseError &e) {
        // The exception skipped the restore above, and it may have left the check in the middle of
        // a stage, so the cursor is put back and the progress window hidden before the error box
        // appears.
        QApplication::restoreOverrideCursor();
        m_progress->hide();
        showErrorBox(this, e.message());
    }
    for (QWidget *w : controls)
        w->setEnabled(true);
    // Brings the dialog back to the front with the keyboard focus, which the progress window and
    // message boxes may have taken during the run.
    activateWindow();
    setFocus();
}

// Called by the running check before a removal, with the wait cursor still set. The arrow is
// pushed on top of it for the time of the question and popped again, which brings the wait cursor
// back.
bool CheckArchiveDialog::confirmRemoval(Removal, const QString &question, const VolumeRowCounts &volumes)
{
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kolvane"), question, QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setObjectName(QStringLiteral("ConfirmRemovalBox"));
    box.setInformativeText(QStringLiteral("Rows that will be removed, per volume:\n") + volumeCountLines(volumes));
    box.setDefaultButton(QMessageBox::No);
    // Only an explicit Yes allows the removal; No is the default button, so pressing Enter at once
    // refuses it.
    const bool yes = box.exec() == QMessageBox::Yes;
    QApplication::restoreOverrideCursor();
    return yes;
}

void CheckArchiveDialog::addLine(const QString &line)
{
    m_results->appendPlainText(line);
}

// The stage calls go straight to the progress window. Its begin() clears the cancel flag, so
// isCancelled() speaks for the stage begun last.
void CheckArchiveDialog::begin(Stage stage, qint64 maximum)
{
    m_progress->begin(stage, maximum);
}

void CheckArchiveDialog::advance(qint64 position, qint64 found)
{
    m_progress->advance(position, found);
}

void CheckArchiveDialog::end()
{
    m_progress->end();
}

bool CheckArchiveDialog::isCancelled() const
{
    return m_progress->isCancelled();
}

} // namespace kolvane::gui
