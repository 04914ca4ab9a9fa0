/*
 * Plays one local file at a time through a QMediaPlayer and shows its title, time, position and
 * errors in a small window. previewFile loads a file and blocks in a local event loop until
 * playback is confirmed or has failed, while the buttons act on the source that is loaded. Once a
 * second, while the window is shown, a timer copies the player's position to the slider. The
 * slider reports changes made by code just as it does those made by the user, so code that moves
 * it sets m_updating around the change to keep it from becoming a seek.
 */
#include "player/miniplayer.h"

#include "common/themeicons.h"
#include "shell/centerwindow.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// Top of the volume slider; setVolumeLevel divides by it to get the 0.0 to 1.0 that QAudioOutput
// takes.
constexpr int kVolumeMaximum = 65535;

// Cuts off the fraction of a second and pads the seconds to two digits: 125999 ms is 125 s and
// gives "2:05". Minutes are not carried into hours, so 3600000 ms gives "60:00".
QString minutesAndSeconds(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MiniPlayer::MiniPlayer(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MiniPlayer"));
    setWindowTitle(QStringLiteral("Miniplayer"));
    // Closing the window must not delete it: the player is kept hidden and shown again by the next
    // previewFile.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);

    m_title = new QLabel(QStringLiteral("Miniplayer"), this);
    m_title->setObjectName(QStringLiteral("MiniPlayerTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setMinimumWidth(300);
    m_title->setMaximumWidth(420);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("MiniPlayerMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    m_message->hide();
    m_time = new QLabel(QStringLiteral("0:00 / 0:00"), this);

    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("PositionSlider"));
    // With an empty range the slider cannot be moved; durationChanged widens it once the length is
    // known.
    m_position->setRange(0, 0);
    m_position->setToolTip(QStringLiteral("Position"));
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("VolumeSlider"));
    m_volume->setRange(0, kVolumeMaximum);
    // Integer steps of 1310, about two percent, for the arrow keys, and below of 6553, about ten
    // percent, for a page.
    m_volume->setSingleStep(kVolumeMaximum / 50);
    m_volume->setPageStep(kVolumeMaximum / 10);
    m_volume->setToolTip(QStringLiteral("Volume"));
    m_volume->setMaximumWidth(110);

    auto button = [this](const QIcon &icon, const QString &hint, const char *name) {
        auto *b = new QToolButton(this);
        b->setIcon(icon);
        b->setToolTip(hint);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        return b;
    };
    m_previous = button(themeIcon(ThemeIcon::Previous), QStringLiteral("Previous"), "PreviousButton");
    m_play = button(themeIcon(ThemeIcon::Play), QStringLiteral("Play"), "PlayButton");
    m_pause = button(themeIcon(ThemeIcon::Pause), QStringLiteral("Pause"), "PauseButton");
    m_stop = button(themeIcon(ThemeIcon::Stop), QStringLiteral("Stop"), "StopButton");
    m_next = button(themeIcon(ThemeIcon::Next), QStringLiteral("Next"), "NextButton");
    m_close = button(themeIcon(ThemeIcon::Close), QStringLiteral("Close"), "CloseButton");
    m_previous->setEnabled(false);
    m_next->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_close);
    auto *controls = new QHBoxLayout;
    for (QToolButton *b : {m_previous, m_play, m_pause, m_stop, m_next})
        controls->addWidget(b);
    controls->addSpacing(8);
    controls->addWidget(m_time);
    controls->addStretch();
    auto *volumeIcon = new QLabel(this);
    volumeIcon->setPixmap(themeIcon(ThemeIcon::Volume).pixmap(16, 16));
    controls->addWidget(volumeIcon);
    controls->addWidget(m_volume);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_position);
    layout->addLayout(controls);
    layout->addWidget(m_message);
    setStyleSheet(QStringLiteral("MiniPlayer { border: 1px solid palette(mid); }"));

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MiniPlayer::updatePosition);

    connect(m_play, &QToolButton::clicked, this, &MiniPlayer::play);
    connect(m_pause, &QToolButton::clicked, this, &MiniPlayer::togglePause);
    connect(m_stop, &QToolButton::clicked, this, &MiniPlayer::stop);
    connect(m_close, &QToolButton::clicked, this, &MiniPlayer::closePlayer);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_stepper)
            m_stepper(-1);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_stepper)
            m_stepper(1);
    });
    // valueChanged also fires when code sets the value, and without the test each tick of the
    // timer would seek to the position just read.
    connect(m_position, &QSlider::valueChanged, this, [this](int value) {
        if (!m_updating)
            userMovedPosition(value);
    });
    connect(m_volume, &QSlider::valueChanged, this, &MiniPlayer::setVolumeLevel);
    // The slider counts in milliseconds and takes an int, so longer durations are capped at
    // INT_MAX, about 24.8 days. A lower maximum can pull the current value down with it, hence the
    // guard.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        m_updating = true;
        m_position->setMaximum(int(std::min<qint64>(ms, INT_MAX)));
        m_updating = false;
        updatePosition();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MiniPlayer::showError);
    // A file that cannot be decoded may show up as a status as well as an error. Both lead to
    // showError, which replaces the message, so a later report simply overwrites the earlier one.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            showError(m_player->error(), m_player->errorString());
    });
    adjustSize();
}

MiniPlayer::~MiniPlayer() = default;

void MiniPlayer::setMessage(const QString &text)
{
    // The plain text is kept apart because the label gets zero-width spaces added; message()
    // returns it without them.
    m_messageText = text;
    // Long paths may break after each "/".
    m_message->setText(QString(text).replace(QLatin1Char('/'), QStringLiteral("/\u200b")));
    m_message->setVisible(!text.isEmpty());
    // Lets the window grow or shrink with the wrapped message at its present width. A hidden
    // window is sized in showEvent instead.
    if (isVisible())
        resize(width(), sizeHint().height());
}

QString MiniPlayer::message() const
{
    return m_messageText;
}

void MiniPlayer::setStepper(std::function<bool(int)> stepper)
{
    m_stepper = std::move(stepper);
    // An empty function converts to false, so passing one disables both buttons again.
    m_previous->setEnabled(bool(m_stepper));
    m_next->setEnabled(bool(m_stepper));
}

bool MiniPlayer::previewFile(const QString &path)
{
    if (isHidden()) {
        show();
        raise();
    }
    m_player->stop();
    // Dropping the old source before the checks means that after a missing file there is nothing
    // loaded, and play() cannot start the previous file under the new title.
    m_player->setSource(QUrl());
    // Set before playback begins, since showError may run from a signal and names the file from
    // here.
    m_file = path;
    m_title->setText(QFileInfo(path).fileName());
    m_title->setToolTip(path);
    setMessage(QString());
    // Shrinking the range to 0 moves the slider to 0, which must not count as a move by the user.
    m_updating = true;
    m_position->setRange(0, 0);
    m_updating = false;
    if (!QFileInfo(path).isFile()) {
        setMessage(QStringLiteral("File not found (") + path + QLatin1Char(')'));
        return false;
    }
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();

    // Playback starts or fails a moment later: wait for the one or the other (the user's input
    // waits meanwhile, the window keeps painting).
    auto started = [this] {
        // The playing state alone is not enough, as it can be set before the media has loaded.
        // Asking for a duration as well means that updatePosition has a real total to show on
        // success.
        const QMediaPlayer::MediaStatus s = m_player->mediaStatus();
        return m_player->playbackState() == QMediaPlayer::PlayingState
               && (s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia
                   || s == QMediaPlayer::LoadedMedia)
               && m_player->duration() > 0;
    };
    // play() has already been called, so a stopped state here means that playback did not start or
    // is already over.
    auto failed = [this] {
        return m_player->error() != QMediaPlayer::NoError || m_player->mediaStatus() == QMediaPlayer::InvalidMedia
               || m_player->playbackState() == QMediaPlayer::StoppedState;
    };
    // If the outcome is already settled, no further signal need come, and the loop would sit until
    // the timeout.
    if (!started() && !failed()) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The conditions depend on state, status, error and duration, which change in no fixed
        // order, so each of the four signals tests them all again.
        auto check = [&] {
            if (started() || failed())
                loop.quit();
        };
        const auto c1 = connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop, check);
        const auto c2 = connect(m_player, &QMediaPlayer::playbackStateChanged, &loop, check);
        const auto c3 = connect(m_player, &QMediaPlayer::errorOccurred, &loop, check);
        const auto c4 = connect(m_player, &QMediaPlayer::durationChanged, &loop, check);
        timeout.start(kStartTimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The slots refer to locals of this block, so the connections must not outlast it.
        for (const auto &c : {c1, c2, c3, c4})
            disconnect(c);
    }
    // Reached after a failure and also after the timeout, when neither condition held.
    if (!started()) {
        // An error may come before the player has told that the file is not playable: wait a
        // moment for that, it says which message fits.
        if (m_player->mediaStatus() != QMediaPlayer::InvalidMedia) {
            QEventLoop loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            const auto c = connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop,
                                   [&](QMediaPlayer::MediaStatus s) {
                                       if (s == QMediaPlayer::InvalidMedia)
                                           loop.quit();
                                   });
            // The second wait is taken only if the player reports an error; a plain timeout goes
            // straight to the message. At the longest, the two waits add up to 5000 + 1000 ms.
            if (m_player->error() != QMediaPlayer::NoError)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            disconnect(c);
        }
        // The message is made before stop(), while error and status still describe this attempt.
        showError(m_player->error(), m_player->errorString());
        m_player->stop();
        return false;
    }
    updatePosition();
    return true;
}

void MiniPlayer::showError(QMediaPlayer::Error error, const QString &text)
{
    QString message;
    // The status outranks the error code: a resource error on media found invalid still gives the
    // "No decoder" text.
    if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia || error == QMediaPlayer::FormatError)
        message = QStringLiteral("No decoder for this file (") + m_file + QLatin1Char(')');
    else
        message = QStringLiteral("Couldn't play the file (") + m_file + QLatin1Char(')');
    if (!text.isEmpty())
        message += QStringLiteral(": ") + text;
    setMessage(message);
}

void MiniPlayer::stopPlayback()
{
    // The source stays loaded, unlike in closePlayer, so play() can start the same file again.
    m_player->stop();
    m_updating = true;
    m_position->setValue(0);
    m_updating = false;
    updatePosition();
}

void MiniPlayer::closePlayer()
{
    m_player->stop();
    // Without a source, play, togglePause and stop do nothing until the next previewFile. Hiding
    // the window then ends the timer through hideEvent.
    m_player->setSource(QUrl());
    m_file.clear();
    hide();
    emit closed();
}

void MiniPlayer::play()
{
    if (!m_player->source().isEmpty())
        m_player->play();
}

void MiniPlayer::togglePause()
{
    if (m_player->source().isEmpty())
        return;
    // Acts only while playing or paused; from the stopped state just play() starts the file.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play();
}

void MiniPlayer::stop()
{
    if (m_player->source().isEmpty())
        return;
    m_player->stop();
    m_player->setPosition(0);
    // The slider is put back even if the user is holding its handle, which updatePosition would
    // leave alone.
    m_updating = true;
    m_position->setValue(0);
    m_updating = false;
    updatePosition();
}

void MiniPlayer::userMovedPosition(int ms)
{
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        return;
    m_player->setPosition(ms);
}

void MiniPlayer::setVolumeLevel(int level)
{
    // Clamped before the division, so the result stays within 0.0 to 1.0: 70000 gives 1.0 and -5
    // gives 0.0.
    m_output->setVolume(float(std::clamp(level, 0, kVolumeMaximum)) / float(kVolumeMaximum));
}

void MiniPlayer::updatePosition()
{
    // When stopped, 0 is shown whatever position the player still reports.
    const qint64 pos = m_player->playbackState() == QMediaPlayer::StoppedState ? 0 : m_player->position();
    m_updating = true;
    // While the user drags the handle the timer must not pull it away; the time text goes on
    // following the playback.
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min<qint64>(pos, INT_MAX)));
    m_updating = false;
    m_time->setText(minutesAndSeconds(pos) + QStringLiteral(" / ") + minutesAndSeconds(m_player->duration()));
}

void MiniPlayer::showEvent(QShowEvent *event)
{
    // The volume of the output as the slider's 0 to 65535.
    {
        // Signals are blocked so that showing the volume does not write the rounded value back to
        // the output. The 0.5 rounds to the nearest step: a volume of 0.5 is 32767.5 and becomes
        // 32768.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(int(m_output->volume() * kVolumeMaximum + 0.5f));
    }
    // The size must be settled before centring, and the timer runs only from here until hideEvent.
    adjustSize();
    centerOnScreen(this);
    m_timer->start();
    QWidget::showEvent(event);
}

void MiniPlayer::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

// Without a frame the window is moved by dragging its background.
void MiniPlayer::mousePressEvent(QMouseEvent *event)
{
    // Keeps the distance from the window's corner to the pointer. Pressed at (500, 300) with the
    // corner at (400, 280), it is (100, 20); when the pointer reaches (510, 300), mouseMoveEvent
    // puts the corner at (410, 280).
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void MiniPlayer::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

} // namespace kolvane::gui
