#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kolvane {

// Signals when the mount table changes (a volume mounted or unmounted). The kernel marks
// /proc/self/mountinfo with a priority event on every change; a QSocketNotifier watches for it.
class MountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountWatcher(QObject *parent = nullptr,
                          const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"));
    ~MountWatcher() override;

    // Whether the table could be opened and is being watched.
    bool isWatching() const { return m_notifier != nullptr; }

    // The table's text as last read.
    QByteArray lastTable() const { return m_lastTable; }

signals:
    // The table's text differs from the last one read.
    void mountsChanged();

private:
    void onEvent();
    QByteArray readTable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_lastTable;
};

} // namespace kolvane
