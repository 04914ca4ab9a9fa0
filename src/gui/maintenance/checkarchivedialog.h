#pragma once

#include "maintenance/archivecheck.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace kolvane {
class Connection;
class SettingsStore;
} // namespace kolvane

namespace kolvane::gui {

class CheckProgressWindow;

// "Check archive": three checks of increasing cost, a results box that keeps the lines of every
// run, and before any row goes the question with the number of rows of each volume.
class CheckArchiveDialog : public QDialog, public ArchiveCheckUi
{
    Q_OBJECT
public:
    CheckArchiveDialog(Connection &connection, SettingsStore &store, std::function<CheckMedia()> media,
                       QWidget *parent = nullptr);

    // Shows the dialog modally (boxes from the settings, stored again on closing); returns
    // whether rows were deleted.
    bool run();
    // "&Check archive".
    void runChecks();

    QCheckBox *fixedDrivesBox() const { return m_fixed; }
    QCheckBox *networkBox() const { return m_network; }
    QCheckBox *individualBox() const { return m_individual; }
    QPlainTextEdit *results() const { return m_results; }
    QPushButton *checkButton() const { return m_check; }
    CheckProgressWindow *progressWindow() const { return m_progress; }
    bool changed() const { return m_changed; }

    // ArchiveCheckUi
    bool confirmRemoval(Removal kind, const QString &question, const VolumeRowCounts &volumes) override;
    void addLine(const QString &line) override;
    void begin(Stage stage, qint64 maximum) override;
    void advance(qint64 position, qint64 found) override;
    void end() override;
    bool isCancelled() const override;

private:
    void storeBoxes();

    Connection &m_connection;
    SettingsStore &m_store;
    std::function<CheckMedia()> m_media;
    QCheckBox *m_fixed;
    QCheckBox *m_network;
    QCheckBox *m_individual;
    QPlainTextEdit *m_results;
    QPushButton *m_check;
    CheckProgressWindow *m_progress;
    bool m_changed = false;
};

} // namespace kolvane::gui
