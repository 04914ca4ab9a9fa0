#pragma once

#include "volumes/presentvolumes.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kolvane::gui {

// The first-run dialog "Welcome to Kolvane": offers to search the user's music folder and the
// removable media mounted now for audio files (never the whole machine), one check box each, with
// "Search" (default) and "&Cancel".
class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget *parent = nullptr);

    // What the first run offers with these volumes present: the music folder (XDG_MUSIC_DIR, else
    // ~/Music) when it exists, then the removable and optical media.
    static QStringList offeredFolders(const PresentVolumes &drives);

    // Shows the dialog modally with `offered` checked; the folders still checked when "Search" was
    // pressed, nothing for "&Cancel".
    QStringList askFolders(const QStringList &offered);

    QList<QCheckBox *> folderBoxes() const { return m_boxes; }
    QPushButton *searchButton() const { return m_search; }
    QString text() const;

private:
    void offer(const QStringList &folders);
    void updateSearchButton();

    QLabel *m_text;
    QWidget *m_folderArea;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_search;
    QPushButton *m_cancel;
};

} // namespace kolvane::gui
