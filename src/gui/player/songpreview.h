#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;

namespace kolvane::gui {

class MiniPlayer;

// The main window's "Preview songs" toggle: while it is down the mini player plays the item that
// becomes current in a search, browse, collection, duplicates or playlist window (a line without
// a file stops playback); when it comes up, or the mini player is closed, playback ends.
class SongPreview : public QObject
{
    Q_OBJECT
public:
    // `toggle` is the checkable "Preview songs" action; the windows are those of `area`.
    SongPreview(QAction *toggle, QMdiArea *area, QWidget *playerParent);
    ~SongPreview() override;

    // The mini player, made when first needed (it opens the sound output).
    MiniPlayer *player();
    bool isOn() const;

    // The active child window's current item in the mini player (shown when hidden).
    void previewSelection();

private:
    void toggled(bool down);
    void watchWindow(QMdiSubWindow *window);
    void resultItemChanged(const QModelIndex &index);
    void playlistFileChanged(const QString &file);
    void previewFrom(QObject *source, const QString &file);

    QAction *m_toggle;
    QMdiArea *m_area;
    QWidget *m_playerParent;
    MiniPlayer *m_player = nullptr;
    QPointer<QObject> m_source; // the list the preview was started from (next, previous)
};

} // namespace kolvane::gui
