#pragma once

#include "fileops/fileplan.h"

#include <QDialog>

class QLabel;
class QTextBrowser;
class QTreeWidget;

namespace kolvane::gui {

// "File Organizer - Preview": every new and old path of a plan, and its conflicts and refusals,
// before anything moves. "&Organize!" accepts (the caller then runs the same plan).
class OrganizerPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OrganizerPreviewDialog(QWidget *parent = nullptr);
    void setPlan(const FilePlan &plan);

    QTreeWidget *list() const { return m_list; }
    QString messages() const;

private:
    QTreeWidget *m_list;
    QLabel *m_what;
    QTextBrowser *m_messages;
};

} // namespace kolvane::gui
