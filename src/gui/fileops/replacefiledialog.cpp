/*
 * Asks whether an existing file may be overwritten, showing the path, size and time of both files.
 * The caller fills in the texts with setFiles() and then calls ask(), which runs the dialog
 * modally. Each button stores its own answer in m_answer and closes the dialog, so the answer
 * travels through that member and not through the dialog's result code.
 */
#include "fileops/replacefiledialog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvane::gui {

namespace {

// A path that does not exist still gives two lines, because QFileInfo reports a size of 0 and an
// invalid time for it.
QString describe(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1\n%2, %3")
        .arg(path, QLocale::system().formattedDataSize(info.size()))
        .arg(QLocale::system().toString(info.lastModified(), QLocale::ShortFormat));
}

} // namespace

ReplaceFileDialog::ReplaceFileDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReplaceFileDialog"));
    setWindowTitle(QStringLiteral("Confirm file replace"));
    auto *layout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    m_existing = new QLabel(this);
    m_replacement = new QLabel(this);
    layout->addWidget(m_header);
    layout->addWidget(new QLabel(QStringLiteral("Would you like to replace the existing file"), this));
    layout->addWidget(m_existing);
    layout->addWidget(new QLabel(QStringLiteral("With this one"), this));
    layout->addWidget(m_replacement);
    auto *buttons = new QHBoxLayout;
    const std::pair<const char *, ReplaceAnswer> answers[] = {{"&Yes", ReplaceAnswer::Yes},
                                                              {"Yes to &all", ReplaceAnswer::YesToAll},
                                                              {"&No", ReplaceAnswer::No},
                                                              {"No to a&ll", ReplaceAnswer::NoToAll},
                                                              {"&Cancel", ReplaceAnswer::Cancel}};
    for (const auto &[text, answer] : answers) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        const ReplaceAnswer a = answer;
        // "&Cancel" ends in accept() as well: ask() reads only m_answer, so the buttons differ by
        // their answer alone.
        connect(b, &QPushButton::clicked, this, [this, a] {
            m_answer = a;
            accept();
        });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void ReplaceFileDialog::setFiles(const QString &existing, const QString &replacement)
{
    m_header->setText(QStringLiteral("This folder already contains a file named '") + QFileInfo(existing).fileName()
                      + QStringLiteral("'."));
    m_existing->setText(describe(existing));
    m_replacement->setText(describe(replacement));
}

ReplaceAnswer ReplaceFileDialog::ask()
{
    // The same dialog can be asked again for the next file. Without this reset, closing it with
    // Esc would return the previous answer, such as YesToAll.
    m_answer = ReplaceAnswer::No;
    exec();
    return m_answer;
}

} // namespace kolvane::gui
