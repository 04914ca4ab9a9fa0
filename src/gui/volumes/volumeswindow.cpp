/*
 * Lists the known volumes in a table and passes what the user does with them to the functions in
 * m_services, which may be unset. reload copies the service's list into m_entries and builds the
 * rows from it, so table row i and m_entries[i] are the same volume; selection and note editing
 * rely on that, and sorting the table alone would break it. m_filling tells cells written by
 * reload from edits by the user. After a forget the list is read again, while an edited note only
 * updates its entry.
 */
#include "volumes/volumeswindow.h"

#include "common/themeicons.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// The result lists' colours of rows whose medium is present or absent; a volume in doubt gets a
// warning colour of its own.
const QColor kPresentColour(232, 255, 232);
const QColor kAbsentColour(255, 215, 215);
const QColor kInDoubtColour(255, 236, 179);

QColor colourOf(VolumePresence presence)
{
    switch (presence) {
    case VolumePresence::Present:
        return kPresentColour;
    case VolumePresence::InDoubt:
        return kInDoubtColour;
    case VolumePresence::Absent:
        break;
    }
    // Absent leaves the switch to reach this line, which also gives a value outside the
    // enumeration a colour. With no default branch, the compiler can warn when a new state is
    // added.
    return kAbsentColour;
}

QString volumeName(const KnownVolume &v)
{
    // The label loses its outer blanks: " Backup " and 1A2B become "Backup (1A2B)".
    return v.label.trimmed().isEmpty() ? v.diskId : QStringLiteral("%1 (%2)").arg(v.label.trimmed(), v.diskId);
}

} // namespace

VolumesWindow::VolumesWindow(VolumesServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("VolumesWindow"));
    setWindowTitle(QStringLiteral("Volumes"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_openFiles = toolBar->addAction(themeIcon(ThemeIcon::OpenFiles), QStringLiteral("&Open files"));
    m_openFiles->setStatusTip(QStringLiteral("List the archived files of the volume"));
    m_forget = toolBar->addAction(themeIcon(ThemeIcon::Delete), QStringLiteral("&Forget..."));
    m_forget->setStatusTip(QStringLiteral("Remove the volume and its files from the archive"));
    QAction *refresh = toolBar->addAction(themeIcon(ThemeIcon::Refresh), QStringLiteral("&Refresh"));
    connect(m_openFiles, &QAction::triggered, this, &VolumesWindow::openSelected);
    connect(m_forget, &QAction::triggered, this, &VolumesWindow::forgetSelected);
    connect(refresh, &QAction::triggered, this, &VolumesWindow::reload);

    m_conflicts = new QLabel(this);
    m_conflicts->setObjectName(QStringLiteral("VolumeConflicts"));
    m_conflicts->setWordWrap(true);
    m_conflicts->setContentsMargins(8, 4, 8, 4);
    m_conflicts->setStyleSheet(QStringLiteral("background: #ffecb3"));
    m_conflicts->hide();

    // Note is the last Column value, so Note + 1 is the number of columns, 10; a column added
    // behind it would need this line and the loop in reload changed.
    m_table = new QTableWidget(0, Note + 1, this);
    m_table->setObjectName(QStringLiteral("VolumesTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("Identifier"), QStringLiteral("State"),
                                        QStringLiteral("Files"), QStringLiteral("Size"), QStringLiteral("Last seen"),
                                        QStringLiteral("Mount point"), QStringLiteral("Filesystem"),
                                        QStringLiteral("Capacity"), QStringLiteral("Note")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAlternatingRowColors(false);
    connect(m_table, &QTableWidget::cellChanged, this, &VolumesWindow::noteEdited);
    // A double click on the note starts its editor, so only the other columns, which are
    // read-only, open the files.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != Note)
            openSelected();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &VolumesWindow::updateActions);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_conflicts);
    layout->addWidget(m_table, 1);
    // The first fill needs the table, the label and both actions to exist, as reload and
    // updateActions use them.
    reload();
    resize(760, 320);
}

void VolumesWindow::reload()
{
    // The identifier is copied before m_entries is replaced: the pointer would dangle afterwards,
    // and the same row may then hold another volume.
    const QString selected = selectedEntry() ? selectedEntry()->volume.diskId : QString();
    m_entries = m_services.list ? m_services.list() : KnownVolumeList{};
    // setItem emits cellChanged, which would make noteEdited store the notes again while the table
    // fills.
    m_filling = true;
    m_table->setRowCount(int(m_entries.size()));
    const QLocale locale = QLocale::system();
    QStringList conflicts;
    for (int row = 0; row < m_entries.size(); ++row) {
        const KnownVolumeEntry &e = m_entries.at(row);
        const KnownVolume &v = e.volume;
        // Indexed by Column, so the order here must follow the enumeration and the header labels.
        const QString texts[] = {
            v.label,
            v.diskId,
            presenceText(e.presence),
            locale.toString(v.fileCount),
            locale.formattedDataSize(v.totalBytes),
            v.lastSeen.isValid() ? locale.toString(v.lastSeen, QLocale::ShortFormat) : QStringLiteral("never"),
            e.mountPoint.isEmpty() ? v.lastMountPoint : e.mountPoint,
            v.fileSystem,
            v.capacity > 0 ? locale.formattedDataSize(v.capacity) : QString(),
            v.note,
        };
        for (int column = 0; column <= Note; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setBackground(colourOf(e.presence));
            // The row colours are light whatever the theme, so the text is set to black; a dark
            // theme's light text would be hard to read on them.
            item->setForeground(QColor(Qt::black));
            if (column != Note)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column == Files || column == Size || column == Capacity)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!e.conflict.isEmpty())
                item->setToolTip(e.conflict);
            m_table->setItem(row, column, item);
        }
        if (!e.conflict.isEmpty() && !conflicts.contains(e.conflict))
            conflicts << e.conflict;
    }
    m_filling = false;
    m_conflicts->setText(conflicts.join(u'\n'));
    m_conflicts->setVisible(!conflicts.isEmpty());
    m_table->resizeColumnsToContents();
    // If the volume is gone from the list, rowOf gives -1 and the first row is taken. On an empty
    // table selectRow(0) does nothing.
    const int row = rowOf(selected);
    m_table->selectRow(row >= 0 ? row : 0);
    // Called directly because the selection can stay on the same row, without a signal, while the
    // volume in that row has changed.
    updateActions();
}

QString VolumesWindow::conflictText() const
{
    return m_conflicts->isVisible() ? m_conflicts->text() : QString();
}

int VolumesWindow::rowOf(const QString &diskId) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).volume.diskId == diskId)
            return i;
    }
    return -1;
}

const KnownVolumeEntry *VolumesWindow::selectedEntry() const
{
    const int row = m_table->currentRow();
    // The pointer leads into m_entries and holds only until the next reload. currentRow is -1
    // without a current cell, which gives null.
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row) : nullptr;
}

void VolumesWindow::updateActions()
{
    const KnownVolumeEntry *e = selectedEntry();
    m_openFiles->setEnabled(e && e->volume.fileCount > 0 && m_services.openFiles);
    m_forget->setEnabled(e && m_services.forget);
}

QString VolumesWindow::forgetQuestion(const KnownVolumeEntry &entry)
{
    return QStringLiteral("Forget the volume %1? Its %2 archived files are removed from the archive and from the "
                          "collections; the files on the medium itself are not touched.")
        .arg(volumeName(entry.volume))
        .arg(entry.volume.fileCount);
}

void VolumesWindow::openSelected()
{
    const KnownVolumeEntry *e = selectedEntry();
    if (e && m_services.openFiles)
        m_services.openFiles(*e);
}

void VolumesWindow::forgetSelected()
{
    const KnownVolumeEntry *e = selectedEntry();
    if (!e || !m_services.forget)
        return;
    // No is the default button, so pressing Enter on the question removes nothing.
    if (QMessageBox::question(this, QStringLiteral("Forget volume"), forgetQuestion(*e),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        m_services.forget(e->volume.diskId);
    } catch (const std::exception &error) {
        QMessageBox::critical(this, QStringLiteral("Kolvane"), QString::fromUtf8(error.what()));
    }
    // This replaces m_entries, so e must not be used from here on.
    reload();
    emit archiveChanged();
}

void VolumesWindow::noteEdited(int row, int column)
{
    if (m_filling || column != Note || row < 0 || row >= m_entries.size() || !m_services.setNote)
        return;
    const QString note = m_table->item(row, column)->text();
    try {
        m_services.setNote(m_entries.at(row).volume.diskId, note);
        // Reached only when setNote did not throw, so after a failure the entry keeps the old
        // note; after a success entries() has the new one without a reload.
        m_entries[row].volume.note = note;
    } catch (const std::exception &error) {
        QMessageBox::critical(this, QStringLiteral("Kolvane"), QString::fromUtf8(error.what()));
    }
}

} // namespace kolvane::gui
