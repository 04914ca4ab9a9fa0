/*
 * Keeps one descriptor open on the mount table for the object's life and turns the kernel's change
 * events into mountsChanged(). The constructor stores a first reading; onEvent() reads the table
 * again and signals only when the text differs from the stored one. If the file cannot be opened,
 * no notifier exists and nothing is signalled.
 */
#include "mountwatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace kolvane {

MountWatcher::MountWatcher(QObject *parent, const QString &mountInfoPath) : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(mountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_lastTable = readTable();
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::onEvent);
}

MountWatcher::~MountWatcher()
{
    // The notifier must go first: it still watches the descriptor that is closed below.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray MountWatcher::readTable()
{
    // Reading from the start also acknowledges the event.
    QByteArray text;
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        return text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

void MountWatcher::onEvent()
{
    const QByteArray table = readTable();
    if (table == m_lastTable)
        return;
    m_lastTable = table;
    emit mountsChanged();
}

} // namespace kolvane
