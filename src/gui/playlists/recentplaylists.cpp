/*
 * Holds the playlist paths in memory, reads them from numbered settings once at construction, and
 * writes the whole list back after each change.
 */
#include "playlists/recentplaylists.h"

#include "settings/settingsstore.h"

namespace kolvane::gui {

RecentPlaylists::RecentPlaylists(SettingsStore &store) : m_store(store)
{
    load();
}

QString RecentPlaylists::settingName(int index)
{
    return QStringLiteral("RECENT_PLAYLIST_") + QString::number(index + 1);
}

void RecentPlaylists::load()
{
    m_paths.clear();
    for (int i = 0; i < kMaximum; ++i) {
        const QString path = m_store.readRegString(settingName(i));
        if (!path.isEmpty() && !m_paths.contains(path))
            m_paths.append(path);
    }
}

void RecentPlaylists::add(const QString &path)
{
    if (path.isEmpty())
        return;
    // Removing before prepending keeps each path once: with A, B, C listed, adding C gives C, A,
    // B.
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kMaximum)
        m_paths.removeLast();
    store();
}

void RecentPlaylists::store()
{
    QList<SettingValue> values;
    for (int i = 0; i < m_paths.size(); ++i)
        values.append({settingName(i), m_paths.at(i)});
    m_store.writeValues(values, SettingsStore::writeFailureMessage(QStringLiteral("recent playlists")));
    // Slots beyond the list's end are deleted, or the next load would read old paths back from
    // them.
    for (int i = int(m_paths.size()); i < kMaximum; ++i) {
        if (m_store.contains(settingName(i)))
            m_store.remove(settingName(i));
    }
}

} // namespace kolvane::gui
