#pragma once

#include <QMediaPlayer>
#include <QWidget>

#include <functional>

class QAudioOutput;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace kolvane::gui {

// MiniPlayer, "Miniplayer": a small frameless window, always on top and centred on the screen,
// that plays one file for quick listening while browsing (play, pause, stop, seek, volume, next
// and previous in the list it was started from).
class MiniPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit MiniPlayer(QWidget *parent = nullptr);
    ~MiniPlayer() override;

    // Shows the window when hidden and plays the file from its start; false (with the reason in
    // the window) when it cannot be played. Waits until playback has started or failed.
    bool previewFile(const QString &path);
    // Stops playback (a line without a file was selected).
    void stopPlayback();
    // Ends playback and hides the window; emits closed().
    void closePlayer();

    // Next and previous: moves the selection of the list the preview was started from (which
    // previews the new item). Unset: the buttons are disabled.
    void setStepper(std::function<bool(int step)> stepper);

    // Play, pause (pressed again: resume), stop (to the start).
    void play();
    void togglePause();
    void stop();
    // The position slider moved by the user: a seek while playing or paused; nothing while stopped.
    void userMovedPosition(int ms);
    // The volume slider, 0 to 65535.
    void setVolumeLevel(int level);

    QMediaPlayer *mediaPlayer() const { return m_player; }
    QAudioOutput *audioOutput() const { return m_output; }
    QSlider *positionSlider() const { return m_position; }
    QSlider *volumeSlider() const { return m_volume; }
    QString currentFile() const { return m_file; }
    QString message() const;
    QToolButton *nextButton() const { return m_next; }
    QToolButton *previousButton() const { return m_previous; }

    // How long previewFile waits for playback to start, in milliseconds.
    static constexpr int kStartTimeoutMs = 5000;

signals:
    // The window was closed by its close button or closePlayer().
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showError(QMediaPlayer::Error error, const QString &text);
    void updatePosition();
    void setMessage(const QString &text);

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QString m_file;
    QLabel *m_title;
    QLabel *m_message;
    QString m_messageText;
    QLabel *m_time;
    QSlider *m_position;
    QSlider *m_volume;
    QToolButton *m_previous;
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
    QToolButton *m_next;
    QToolButton *m_close;
    QTimer *m_timer;
    bool m_updating = false; // the timer moves the slider: no seek follows
    QPoint m_dragOffset;
    std::function<bool(int)> m_stepper;
};

} // namespace kolvane::gui
