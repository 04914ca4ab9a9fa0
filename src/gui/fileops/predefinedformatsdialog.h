#pragma once

#include <QDialog>

class QTreeWidget;

namespace kolvane {
class SettingsStore;
}

namespace kolvane::gui {

// "Select predefined formats": the user's saved file-name formats (RENAME_FORMAT_PREDEFINED)
// with their explanations; add, modify and delete them, and choose one.
class PredefinedFormatsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PredefinedFormatsDialog(SettingsStore *settings, QWidget *parent = nullptr);

    // Shows the dialog modally; the chosen format, or an empty text when none was chosen.
    QString choose();

    QTreeWidget *list() const { return m_list; }
    void addFormat();
    void modifyFormat();
    void deleteFormats();
    void takeFocused();

protected:
    void done(int result) override;

private:
    void readList();
    void addItem(const QString &format);

    SettingsStore *m_settings;
    QTreeWidget *m_list;
    QString m_result;
};

} // namespace kolvane::gui
