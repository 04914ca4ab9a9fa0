/*
 * Keeps a progress window up to date during a file run and turns the user's answers into a stop
 * signal. step() returns false once the run is to end, and askReplace() passes on the answer for a
 * conflicting file. Both can set m_stopped, which is never cleared, so a stop holds for this
 * object's lifetime.
 */
#include "fileops/fileprogressui.h"

#include "fileops/replacefiledialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace kolvane::gui {

FileProgressUi::FileProgressUi(QWidget *parent, const QString &caption, const QString &cancelQuestion)
    : m_parent(parent), m_cancelQuestion(cancelQuestion)
{
    m_progress = new QProgressDialog(parent);
    m_progress->setObjectName(QStringLiteral("FileProgress"));
    m_progress->setWindowTitle(caption);
    m_progress->setCancelButtonText(QStringLiteral("&Cancel"));
    m_progress->setMinimumDuration(300);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setWindowModality(Qt::WindowModal);
}

FileProgressUi::~FileProgressUi()
{
    delete m_progress;
}

bool FileProgressUi::step(qsizetype done, qsizetype total, const QString &from, const QString &to)
{
    // A window destroyed early, which the QPointer reveals as null, doesn't stop the run.
    if (m_stopped || !m_progress)
        return !m_stopped;
    m_progress->setMaximum(int(total));
    m_progress->setValue(int(done));
    m_progress->setLabelText(QStringLiteral("From: %1\nTo: %2").arg(from, to));
    QApplication::processEvents();
    if (m_progress->wasCanceled()) {
        const auto answer = QMessageBox::question(m_parent, QStringLiteral("Confirm"), m_cancelQuestion);
        if (answer == QMessageBox::Yes) {
            m_stopped = true;
            m_progress->hide();
            return false;
        }
        // reset() clears the cancelled flag; without it the next step() would ask again. It also
        // rewinds the bar, so range and value are set anew.
        m_progress->reset();
        m_progress->setMaximum(int(total));
        m_progress->setValue(int(done));
    }
    return true;
}

ReplaceAnswer FileProgressUi::askReplace(const PlannedFile &file)
{
    ReplaceFileDialog dialog(m_parent);
    dialog.setFiles(file.target, file.source);
    const ReplaceAnswer answer = dialog.ask();
    if (answer == ReplaceAnswer::Cancel)
        m_stopped = true;
    return answer;
}

} // namespace kolvane::gui
