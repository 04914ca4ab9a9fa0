/*
 * Shows the pages of the installed manual in one window shared by the whole program. showPage() is
 * the way in: it creates the window or moves it under the window that asked, loads the page
 * through open() and brings the window to the front. Link clicks come to linkClicked(), which
 * keeps manual pages in the pane and hands other addresses to the desktop, while the pane's
 * history signals drive updateButtons(). gHelpWindow holds the shared window, which belongs to its
 * latest owner, if any, and is deleted along with it.
 */
#include "help/helpwindow.h"

#include "common/messageboxes.h"
#include "help/helppages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace kolvane::gui {

namespace {

// Becomes null by itself when the window is deleted together with its owner, so the next
// showPage() creates a new one.
QPointer<HelpWindow> gHelpWindow;

constexpr QSize kPreferredSize(760, 640);
// Left, top, right and bottom: with this frame the preferred content of 760 x 640 takes up 768 x
// 676 on the screen.
constexpr QMargins kGuessedFrame(4, 32, 4, 4);

} // namespace

HelpWindow::HelpWindow(const QString &folder, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_folder(folder),
      m_browser(new QTextBrowser(this)),
      m_back(new QPushButton(QStringLiteral("&Back"), this)),
      m_forward(new QPushButton(QStringLiteral("&Forward"), this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Help"));
    // Closing only hides the window, so the next showPage() finds it with its page history.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setSearchPaths({folder});
    // The rich-text viewer does not load linked stylesheets: the manual's own is its default.
    QFile css(QDir(folder).filePath(QStringLiteral("style.css")));
    // Has to happen before the first page is loaded, since a default style sheet applies only to
    // HTML set afterwards. Without the file the pages show unstyled.
    if (css.open(QIODevice::ReadOnly))
        m_browser->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
    // Pages of the manual open here; addresses outside it go to the desktop's browser.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::linkClicked);
    connect(m_browser, &QTextBrowser::backwardAvailable, this, &HelpWindow::updateButtons);
    connect(m_browser, &QTextBrowser::forwardAvailable, this, &HelpWindow::updateButtons);

    auto *contents = new QPushButton(QStringLiteral("&Contents"), this);
    contents->setObjectName(QStringLiteral("ContentsButton"));
    m_back->setObjectName(QStringLiteral("BackButton"));
    m_forward->setObjectName(QStringLiteral("ForwardButton"));
    auto *external = new QPushButton(QStringLiteral("Open in web &browser"), this);
    external->setObjectName(QStringLiteral("OpenInBrowserButton"));
    auto *closeButton = new QPushButton(QStringLiteral("&Close"), this);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(external, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(m_folder).filePath(currentPage()))); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton *b : {contents, m_back, m_forward, external, closeButton})
        b->setAutoDefault(false);

    auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Home), [this] { showContents(); });
    shortcut(QKeySequence::Back, [this] { m_browser->backward(); });
    shortcut(QKeySequence::Forward, [this] { m_browser->forward(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence::Close, [this] { close(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);
    buttons->addWidget(external);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);
    resize(kPreferredSize);
    // The history signals have not come yet, so this first call disables both buttons.
    updateButtons();
}

void HelpWindow::placeOnScreenOf(QWidget *owner)
{
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before its first showing the window knows no frame: the title bar and borders are guessed.
    QMargins frame(frameGeometry().left() - geometry().left(), frameGeometry().top() - geometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull())
        frame = kGuessedFrame;
    // The room for the content once the frame is taken off. On an available area of 800 x 600 with
    // the guessed frame this is 792 x 564, so a content of 760 x 640 becomes 760 x 564. The
    // minimum size hint is limited to the room too, so it cannot make the window larger than the
    // screen.
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = this->size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(owner ? owner->window()->frameGeometry().center() : available.center());
    // The inner std::max keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow; a window wider than the area then starts at its left edge. The + 1 is needed
    // because QRect::right() is left + width - 1: on an area 1920 wide starting at 0, a window 768
    // wide may start at up to 1919 - 768 + 1 = 1152.
    outer.moveLeft(
        std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() - outer.width() + 1)));
    outer.moveTop(
        std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() - outer.height() + 1)));
    setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size));
}

HelpWindow *HelpWindow::instance()
{
    return gHelpWindow;
}

HelpWindow *HelpWindow::showPage(QWidget *from, const QString &page)
{
    // A request from the help window itself makes it its own owner here. It then keeps its present
    // parent, since a widget cannot be its own parent.
    QWidget *owner = from ? from->window() : nullptr;
    if (!gHelpWindow) {
        const QString folder = helpFolder();
        if (folder.isEmpty()) {
            showErrorBox(from, QStringLiteral("The help pages were not found. They are installed in "
                                              "share/kolvane/help of the program's installation prefix, such as "
                                              "/usr/share/kolvane/help."));
            return nullptr;
        }
        gHelpWindow = new HelpWindow(folder, owner);
        gHelpWindow->placeOnScreenOf(owner);
    } else if (owner != gHelpWindow && gHelpWindow->parentWidget() != owner) {
        // A window opened above a modal dialog must belong to it to take input.
        const QRect where = gHelpWindow->geometry();
        // Read before setParent(), which hides the window; show() further down brings it back.
        const bool wasVisible = gHelpWindow->isVisible();
        gHelpWindow->setParent(owner, Qt::Window);
        if (wasVisible)
            gHelpWindow->setGeometry(where);
    }
    gHelpWindow->open(page);
    if (!gHelpWindow->isVisible())
        gHelpWindow->placeOnScreenOf(owner);
    gHelpWindow->show();
    gHelpWindow->raise();
    gHelpWindow->activateWindow();
    gHelpWindow->m_browser->setFocus();
    return gHelpWindow;
}

void HelpWindow::open(const QString &page)
{
    // The page is looked up as a whole file name, so one with an anchor, such as
    // "preferences.html#tags", would not be found and would open the contents.
    const QString file = QDir(m_folder).filePath(page);
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo::exists(file) ? file : QDir(m_folder).filePath(helpPageOf(0))));
}

void HelpWindow::showContents()
{
    open(helpPageOf(helpcontext::kContents));
}

QString HelpWindow::currentPage() const
{
    // The anchor of the address is dropped, so "Open in web &browser" starts at the top of the
    // page.
    return QFileInfo(m_browser->source().toLocalFile()).fileName();
}

void HelpWindow::updateButtons()
{
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
}

void HelpWindow::linkClicked(const QUrl &url)
{
    // Links are relative to the page shown. "files.html#tags" and a bare "#tags" both become local
    // addresses whose path ends in .html, so they stay in the pane; a local file of another type
    // goes to the desktop.
    const QUrl resolved = m_browser->source().resolved(url);
    if (resolved.isLocalFile() && resolved.toLocalFile().endsWith(QLatin1String(".html")))
        m_browser->setSource(resolved);
    else
        QDesktopServices::openUrl(resolved);
}

} // namespace kolvane::gui
