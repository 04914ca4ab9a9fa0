#pragma once

#include "search/searchformmodel.h"

#include <QWidget>

#include <memory>

class QBoxLayout;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace kolvane::gui {

// The two search forms of a search window over a SearchFormModel: the simple form (field,
// condition and one value editor: pick list, text, whole number or date) and the advanced form
// (the five-row criteria grid with its cell editors, row moving, the corrections validation made
// and the criteria as readable text). Both carry an "Advanced..." toggle; one form shows at a time.
// The model holds the state and writes the settings; these widgets show it and forward the
// user's choices.
class SearchFormsWidget : public QWidget
{
    Q_OBJECT
public:
    SearchFormsWidget(SearchFormModel::Context context, QWidget *parent = nullptr);
    ~SearchFormsWidget() override;

    SearchFormModel &model() { return *m_model; }
    // Reads the stored field, condition and form (creating a window in search mode).
    void load();

    // The statement of the form shown and its history entry (runSearch before it runs).
    SearchStatement startSearch();
    // The value the simple form shows, as the window caption names it: the selected pick-list
    // value (empty when the typed text is none of the list's values), the text edit's text, the
    // number edit's number or the date edit's text.
    QString shownValue() const;
    // restoreSearch: the history slot into the forms (no search). False for an unused slot.
    bool restore(int slot);
    // Puts the keyboard focus into the simple form's value editor (where typing starts).
    void focusValue();
    // Switches forms as the toggles do.
    void setAdvanced(bool advanced);
    bool isAdvanced() const;

    // The widgets (for the window and the tests).
    QComboBox *fieldBox() const { return m_field; }
    QComboBox *conditionBox() const { return m_condition; }
    QComboBox *pickListBox() const { return m_pickList; }
    QLineEdit *textEdit() const { return m_text; }
    QSpinBox *numberEdit() const { return m_number; }
    QDateEdit *dateEdit() const { return m_date; }
    QPushButton *simpleSearchButton() const { return m_simpleSearch; }
    QPushButton *simpleAdvancedToggle() const { return m_simpleToggle; }
    QWidget *simpleForm() const { return m_simpleForm; }
    QWidget *advancedForm() const { return m_advancedForm; }
    QTableWidget *grid() const { return m_grid; }
    QPushButton *advancedSearchButton() const { return m_advancedSearch; }
    QPushButton *advancedToggle() const { return m_advancedToggle; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *moveUpButton() const { return m_moveUp; }
    QPushButton *moveDownButton() const { return m_moveDown; }
    // The criteria as text, below the grid.
    QString readableText() const;
    // What the last validation changed, one line per correction (empty when nothing).
    QString correctionsText() const;
    // The value editor shown (for the tests): the pick list, text, number or date edit, or none.
    QWidget *currentValueEditor() const;

    // Sets a grid cell as the user's edit does (validation follows).
    void setGridCell(int row, GridColumn column, const QString &text);
    QString gridCell(int row, GridColumn column) const;
    // Moves the current grid row one up or down.
    void moveGridRow(int delta);
    // Checks the grid, shows the corrections and the readable statement (on every cell change and
    // when the grid gets the focus).
    void validateGrid();

signals:
    // A "Search" button was pressed.
    void searchRequested();
    // One form or the other is now shown.
    void formSwitched();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSimpleForm();
    // The simple form in one row when its width holds it, else in two (field and condition above,
    // value and buttons below); it is never narrower than the two rows need.
    void arrangeSimpleForm();
    void buildAdvancedForm();
    void fieldChosen(int index);
    void showSimpleForm();
    void showValueEditor();
    void showGrid();
    void readGrid();
    void refreshReadable();
    void pushValueToModel();
    void toggled(bool advanced, QPushButton *source);

    std::unique_ptr<SearchFormModel> m_model;
    QLocale m_locale;
    bool m_updating = false;

    QWidget *m_simpleForm = nullptr;
    QHBoxLayout *m_firstRow = nullptr;
    QHBoxLayout *m_secondRow = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLabel *m_conditionLabel = nullptr;
    QLabel *m_valueLabel = nullptr;
    int m_simpleRows = 0; // as arranged now: 1 or 2 (0 before the first arrangement)
    QComboBox *m_field = nullptr;
    QComboBox *m_condition = nullptr;
    QStackedWidget *m_values = nullptr;
    QWidget *m_noValue = nullptr;
    QComboBox *m_pickList = nullptr;
    QLineEdit *m_text = nullptr;
    QSpinBox *m_number = nullptr;
    QDateEdit *m_date = nullptr;
    QPushButton *m_simpleSearch = nullptr;
    QPushButton *m_simpleToggle = nullptr;

    QWidget *m_advancedForm = nullptr;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_advancedSearch = nullptr;
    QPushButton *m_advancedToggle = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
    QLabel *m_readable = nullptr;
    QLabel *m_corrections = nullptr;
};

} // namespace kolvane::gui
