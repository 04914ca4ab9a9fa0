#pragma once

#include <QStringList>

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// The recent playlists of the "&Playlist" menu, most recent first: at most ten, each path once.
// Kept in the settings beside the window placement as RECENT_PLAYLIST_1 to RECENT_PLAYLIST_10.
class RecentPlaylists
{
public:
    static constexpr int kMaximum = 10;

    explicit RecentPlaylists(SettingsStore &store);

    const QStringList &paths() const { return m_paths; }
    // Puts the path first (moving it when it is listed already) and stores the list.
    void add(const QString &path);
    // The setting that holds the entry at `index` (0 based).
    static QString settingName(int index);

private:
    void load();
    void store();

    SettingsStore &m_store;
    QStringList m_paths;
};

} // namespace kolvane::gui
