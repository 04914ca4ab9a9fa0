#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace kolvane::gui {

// The window "Help": the manual's HTML pages in a browser pane with "&Contents",
// "&Back", "&Forward", "Open in web &browser" and "&Close" (Alt+Home, Alt+Left, Alt+Right, Esc).
// One window for the whole program; it follows the window it was opened from, so that it can
// be used beside a modal dialog.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows a page of the help folder (its file name) in the program's help window, created at
    // the first call; the window comes to the front. Without installed pages the user is told
    // where they were looked for. Returns the window (nullptr without pages).
    static HelpWindow *showPage(QWidget *from, const QString &page);
    // The help window when it exists.
    static HelpWindow *instance();

    // The file name of the page shown (such as "preferences.html").
    QString currentPage() const;
    QTextBrowser *browser() const { return m_browser; }

    void showContents();

private:
    explicit HelpWindow(const QString &folder, QWidget *parent);
    void open(const QString &page);
    // Sizes and places the window inside the available part of its owner's screen, centred on
    // the owner where it fits.
    void placeOnScreenOf(QWidget *owner);
    void updateButtons();
    void linkClicked(const QUrl &url);

    QString m_folder;
    QTextBrowser *m_browser;
    QPushButton *m_back;
    QPushButton *m_forward;
};

} // namespace kolvane::gui
