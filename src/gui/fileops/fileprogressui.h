#pragma once

#include "fileops/fileoperations.h"

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace kolvane::gui {

// The progress of a rename, organize or undo run: a progress window with "From:" and "To:" and a
// Cancel button that asks before stopping; conflicts go to the replace question.
class FileProgressUi : public FileOperationUi
{
public:
    // caption: "Moving files...", "Copying files...", ...; cancelQuestion: "Cancel moving files?".
    FileProgressUi(QWidget *parent, const QString &caption, const QString &cancelQuestion);
    ~FileProgressUi() override;

    bool step(qsizetype done, qsizetype total, const QString &from, const QString &to) override;
    ReplaceAnswer askReplace(const PlannedFile &file) override;

private:
    QWidget *m_parent;
    QString m_cancelQuestion;
    QPointer<QProgressDialog> m_progress;
    bool m_stopped = false;
};

} // namespace kolvane::gui
