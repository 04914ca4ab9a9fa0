/*
 * Shows the maindata rows of one disk identifier in a flat result list; the constructor sets up
 * the columns first and then lets refreshRows run the query, which can be repeated later.
 */
#include "volumes/volumefileswindow.h"

#include <QVBoxLayout>

namespace kolvane::gui {

VolumeFilesWindow::VolumeFilesWindow(const ViewContext &context, const QString &diskId, const QString &label,
                                     QWidget *parent)
    : QWidget(parent), m_diskId(diskId)
{
    setObjectName(QStringLiteral("VolumeFilesWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A label of blanks counts as none, and the title then names the identifier alone.
    setWindowTitle(label.trimmed().isEmpty() ? QStringLiteral("Files of %1").arg(diskId)
                                             : QStringLiteral("Files of %1 (%2)").arg(label.trimmed(), diskId));
    m_list = new ResultList(context, this);
    m_list->buildColumns(TopFlat, PositionColumn::Without);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->loadTechPanelSetting();
    refreshRows();
}

void VolumeFilesWindow::refreshRows()
{
    m_list->model()->clear();
    m_list->fillList({QStringLiteral("select * from maindata where dDriveSerialNumber = ? order by id"), {m_diskId}});
}

} // namespace kolvane::gui
