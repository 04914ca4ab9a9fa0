#pragma once

#include "fileops/fileoperations.h"

#include <QDialog>

class QLabel;

namespace kolvane::gui {

// "Confirm file replace": the file at the target and the file that would replace it, each with
// its size and time; the answer for this file or for all that follow.
class ReplaceFileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReplaceFileDialog(QWidget *parent = nullptr);
    void setFiles(const QString &existing, const QString &replacement);
    // Shows the question modally; closing it otherwise counts as "&No".
    ReplaceAnswer ask();

private:
    QLabel *m_header;
    QLabel *m_existing;
    QLabel *m_replacement;
    ReplaceAnswer m_answer = ReplaceAnswer::No;
};

} // namespace kolvane::gui
