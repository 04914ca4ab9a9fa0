#pragma once

#include "settings/tipkinds.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QTextEdit;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// The brief-help window "Tips": a title line, the heading "Brief help" over a
// read-only text on a tooltip-coloured panel, the box "Got it, don't show this message again!"
// and the buttons "&Close" and "&Tell me more". Not modal; created once and reused.
class TipsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TipsWindow(SettingsStore &store, QWidget *parent = nullptr);

    // Takes the texts, the kind and the help context; shows the window when it is not visible
    // (with the box checked), otherwise only replaces its texts. The caller first checks
    // shouldShowTip() for its kind.
    void showTip(const QString &title, const QString &text, TipKind kind, int helpContext);

    QCheckBox *dontShowBox() const { return m_dontShow; }
    QString titleText() const;
    QString bodyText() const;

    // Closing with the box checked remembers the kind's hide value.
    void done(int result) override;

private:
    SettingsStore &m_store;
    QLabel *m_title;
    QTextEdit *m_text;
    QCheckBox *m_dontShow;
    TipKind m_kind = TipKind::Main;
    int m_helpContext = -1;
};

// showTip for callers: does nothing when the kind's brief help is switched off.
void showTipIfWanted(TipsWindow &tips, const SettingsStore &store, const QString &title, const QString &text,
                     TipKind kind, int helpContext);

} // namespace kolvane::gui
