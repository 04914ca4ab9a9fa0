#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kolvane::gui {

// "File Organizer - error messages": what each message of the File Organizer means.
class OrganizerMessagesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OrganizerMessagesDialog(QWidget *parent = nullptr);
};

// One message line of the File Organizer as rich text: the fixed words plain, the path in bold
// maroon, a " Description" link (href "description") after the messages that have one, and the
// stop message in red.
QString organizerMessageHtml(const QString &message);

// A messages box for organizer messages whose " Description" links open the description window.
QTextBrowser *makeOrganizerMessagesBox(QWidget *parent);

} // namespace kolvane::gui
