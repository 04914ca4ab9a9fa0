/*
 * Formats organizer messages as rich text and explains them in a small window.
 * organizerMessageHtml() picks colour and link by the message's opening words, and the box from
 * makeOrganizerMessagesBox() answers a click on that link by opening OrganizerMessagesDialog. The
 * two meet only in the href "description", so it must be the same in both.
 */
#include "fileops/organizermessages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// How messages with one opening are shown: described adds the Description link.
struct Kind {
    const char *prefix;
    bool described;
};

// The opening words must match the messages' text exactly, trailing space included, or the message
// loses its markup.
const Kind kKinds[] = {
    {"Couldn't create folder ", true}, {"Couldn't remove folder ", true}, {"Couldn't update archive for ", true},
    {"Illegal filename ", false},      {"Path too long ", false},
};

} // namespace

OrganizerMessagesDialog::OrganizerMessagesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrganizerMessagesDialog"));
    setWindowTitle(QStringLiteral("File Organizer - error messages"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    const std::pair<const char *, const char *> entries[] = {
        {"Couldn't create folder", "The new folder name contains an illegal character or the folder name is empty."},
        {"Couldn't remove folder",
         "Most likely the folder is read only or some other application is accessing the folder."},
        {"Couldn't update archive for ... File info couldn't be obtained.",
         "For some reason, the file is not accessable from the new location after the move/ copy operation."},
        {"Illegal filename", "The new file name contains an illegal character or the folder name is empty."},
    };
    QString html = QStringLiteral("<h3>File Organizer - error messages</h3><hr>");
    for (const auto &[heading, explanation] : entries)
        html += QStringLiteral("<p><b>%1</b><br>%2</p>")
                    .arg(QString::fromLatin1(heading).toHtmlEscaped(),
                         QString::fromLatin1(explanation).toHtmlEscaped());
    text->setText(html);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(this);
    connect(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    layout->addWidget(buttons);
}

QString organizerMessageHtml(const QString &message)
{
    // The stop message is tested first and coloured whole, with no path set apart.
    if (message.startsWith(QLatin1String("Organizing stopped")))
        return QStringLiteral("<font color=\"red\">%1</font>").arg(message.toHtmlEscaped());
    for (const Kind &k : kKinds) {
        const QLatin1String prefix(k.prefix);
        if (!message.startsWith(prefix))
            continue;
        // The text is split before escaping, as escaping could change its length. "Couldn't create
        // folder /a&b" gives the plain prefix, then "/a&b", escaped, in bold maroon, then the
        // link.
        QString html = QString(prefix).toHtmlEscaped() + QStringLiteral("<b><font color=\"maroon\">")
                       + message.mid(prefix.size()).toHtmlEscaped() + QStringLiteral("</font></b>");
        if (k.described)
            html += QStringLiteral(" <a href=\"description\">Description</a>");
        return html;
    }
    return message.toHtmlEscaped();
}

QTextBrowser *makeOrganizerMessagesBox(QWidget *parent)
{
    auto *box = new QTextBrowser(parent);
    // Left on, the browser would try to load "description" as a document itself; anchorClicked is
    // still emitted.
    box->setOpenLinks(false);
    QObject::connect(box, &QTextBrowser::anchorClicked, box, [box](const QUrl &url) {
        if (url.toString() == QLatin1String("description")) {
            OrganizerMessagesDialog dialog(box->window());
            dialog.exec();
        }
    });
    return box;
}

} // namespace kolvane::gui
