#include "tagedit/rereaddialog.h"

#include "app/runregistry.h"
#include "common/helptopics.h"
#include "common/messageboxes.h"
#include "lists/messagespanel.h"
#include "tagedit/reread.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kolvane::gui {

namespace {
constexpr int kHelpContext = 31;
} // namespace

// The dialog's side of a run: the progress bar, the messages panel, and the cancel flag tested
// between rows (pending window messages run at each step, so "&Cancel" can be pressed).
class RereadDialog::Progress : public RereadProgress
{
public:
    explicit Progress(RereadDialog &dialog) : m_dialog(dialog) {}
    void setMaximum(qint64 maximum) override
    {
        m_dialog.m_progress->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
        m_dialog.m_progress->setValue(0);
    }
    void setPosition(qint64 position) override
    {
        m_dialog.m_progress->setValue(int(std::min<qint64>(position, INT_MAX)));
        emit m_dialog.stepped(position);
        QApplication::processEvents();
    }
    void addMessage(const QString &line, const QString &reason) override
    {
        m_dialog.m_messages->addMessage(reason.isEmpty() ? line
                                                         : line + QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    bool isCancelled() const override { return m_dialog.m_cancelled; }

private:
    RereadDialog &m_dialog;
};

RereadDialog::RereadDialog(TagEditServices services, QWidget *parent) : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("RereadDialog"));
    setWindowTitle(QStringLiteral("Re-read tags"));
    m_label =
        new QLabel(QStringLiteral("If tags have been modified outside Kolvane, you can re-read tags to ensure that "
                                  "tags and archive contains the same information."),
                   this);
    m_label->setWordWrap(true);
    m_changedOnly =
        new QCheckBox(QStringLiteral("Changed files only (modification time, status-change time or size differs)"),
                      this);
    m_changedOnly->setObjectName(QStringLiteral("ChangedOnlyBox"));
    m_changedOnly->setChecked(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("UpdateProgress"));
    m_progress->hide();
    m_messages = new MessagesPanel(this);

    m_reread = new QPushButton(QStringLiteral("&Re-Read"), this);
    m_reread->setObjectName(QStringLiteral("RereadButton"));
    m_reread->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->hide();
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    connect(m_reread, &QPushButton::clicked, this, &RereadDialog::runReread);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &RereadDialog::askCancel);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(this, kHelpContext); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_reread);
    buttons->addWidget(m_close);
    buttons->addWidget(m_cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_changedOnly);
    layout->addWidget(m_progress);
    layout->addWidget(m_messages, 1);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(587, 240);
}

QString RereadDialog::busyText()
{
    return QStringLiteral("Files are being added to the archive; re-read the tags when that has finished.");
}

void RereadDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_running)
        m_progress->hide();
}

bool RereadDialog::runReread()
{
    if (m_running || !m_services.connection)
        return false;
    const RunRegistry::Claim claim(RunKind::Rereading);
    if (!claim.acquired()) {
        showInformationBox(this, busyText());
        return false;
    }
    m_cancelled = false;
    m_running = true;
    m_close->hide();
    m_cancel->show();
    m_reread->setEnabled(false);
    m_changedOnly->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();

    MediaRowContext context;
    context.settings = m_services.settings();
    context.widths = m_services.widths();
    context.addComputer = m_services.addComputer;
    RereadOptions options;
    options.changedOnly = m_changedOnly->isChecked();
    Progress progress(*this);
    QString stopped;
    try {
        rereadTags(*m_services.connection, context, m_services.volumes(), options, progress);
    } catch (const std::exception &e) {
        stopped = QString::fromUtf8(e.what());
    }
    m_progress->hide();
    if (!stopped.isEmpty())
        m_messages->addMessage(stopped);
    else if (!m_cancelled)
        showInformationBox(this, QStringLiteral("Finished re-reading tags"));
    emit rowsChanged();

    m_running = false;
    m_cancel->hide();
    m_close->show();
    m_reread->setEnabled(true);
    m_changedOnly->setEnabled(true);
    // Without failures the dialog's work is done; with them it stays open showing them.
    if (m_messages->isHidden())
        accept();
    return true;
}

void RereadDialog::askCancel()
{
    if (m_running && askYesNo(this, QStringLiteral("Cancel rereading tags?")))
        m_cancelled = true;
}

void RereadDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void RereadDialog::reject()
{
    // Escape and the window's close button do nothing while a run is under way.
    if (m_running)
        return;
    QDialog::reject();
}

} // namespace kolvane::gui
