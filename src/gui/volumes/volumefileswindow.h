#pragma once

#include "lists/resultlist.h"
#include "lists/resultwindow.h"
#include "lists/viewcontext.h"

#include <QWidget>

namespace kolvane::gui {

// The archived files of one volume in a result list, coloured by whether the volume is present.
class VolumeFilesWindow : public QWidget, public ResultWindow
{
    Q_OBJECT
public:
    VolumeFilesWindow(const ViewContext &context, const QString &diskId, const QString &label,
                      QWidget *parent = nullptr);

    int windowTag() const override { return TagSearch; }
    ResultList *resultList() const override { return m_list; }
    void refreshRows() override;
    const QString &diskId() const { return m_diskId; }

private:
    ResultList *m_list;
    QString m_diskId;
};

} // namespace kolvane::gui
