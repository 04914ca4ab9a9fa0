#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kolvane::gui {

// The start-up progress window "Starting": small, stays on top, centred on the
// screen, one centred line telling the current step over a running busy animation.
class StartupProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit StartupProgressWindow(QWidget *parent = nullptr);

    // Sets the step's text, starts the animation and shows the window (painted at once).
    void showStep(const QString &text);
    // Stops the animation and closes the window.
    void finish();

    QString stepText() const;
    bool animationRunning() const;

signals:
    // A step's text was shown.
    void stepShown(const QString &text);

private:
    QLabel *m_text;
    QProgressBar *m_animation;
};

} // namespace kolvane::gui
