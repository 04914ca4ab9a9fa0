#pragma once

#include "volumes/knownvolumelist.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QTableWidget;

namespace kolvane::gui {

// What the volumes window does with the archive; the main window binds it to the archive's
// connection and the present volumes, tests give their own.
struct VolumesServices {
    std::function<KnownVolumeList()> list;
    std::function<void(const QString &diskId, const QString &note)> setNote;
    // Removes the volume and its rows; returns the number of files removed.
    std::function<qint64(const QString &diskId)> forget;
    // Opens the volume's files in a result list.
    std::function<void(const KnownVolumeEntry &entry)> openFiles;
};

// Every volume the archive knows: present ones in the lists' present colour, absent ones in
// their absent colour, volumes in doubt (a clone, a reformatted medium) with their message;
// counts, sizes, when last seen, the user's note (edited in place). Its files open in a result
// list; "Forget" removes the volume and its rows after a question that names the count.
class VolumesWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column { Label, Identifier, State, Files, Size, LastSeen, MountPoint, FileSystem, Capacity, Note };

    explicit VolumesWindow(VolumesServices services, QWidget *parent = nullptr);

    // Reads the list again (the main window calls it when media come and go).
    void reload();

    QTableWidget *table() const { return m_table; }
    QAction *openFilesAction() const { return m_openFiles; }
    QAction *forgetAction() const { return m_forget; }
    // The conflict messages shown above the list.
    QString conflictText() const;
    const KnownVolumeList &entries() const { return m_entries; }
    // Row of a disk identifier; -1 when not listed.
    int rowOf(const QString &diskId) const;

    // The question "Forget ..." names the volume and its file count.
    static QString forgetQuestion(const KnownVolumeEntry &entry);

signals:
    // Rows were removed from the archive.
    void archiveChanged();

private:
    void openSelected();
    void forgetSelected();
    void noteEdited(int row, int column);
    const KnownVolumeEntry *selectedEntry() const;
    void updateActions();

    VolumesServices m_services;
    KnownVolumeList m_entries;
    QTableWidget *m_table;
    QLabel *m_conflicts;
    QAction *m_openFiles;
    QAction *m_forget;
    bool m_filling = false;
};

} // namespace kolvane::gui
