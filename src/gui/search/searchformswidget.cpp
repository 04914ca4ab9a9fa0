/*
 * Builds two search forms over one shared SearchFormModel: a row of field, condition and value,
 * and a criteria grid with a readable statement under it. Edits go into the model through
 * pushValueToModel and readGrid, and the show methods carry the model's state back to the widgets.
 * While code fills the widgets, m_updating is set so that their change signals are not taken for
 * user input. The buttons and Return only announce a search with searchRequested; startSearch
 * brings the model up to date and returns the statement.
 */
#include "search/searchformswidget.h"

#include "search/searchfields.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kolvane::gui {

namespace {

// The loops below cast 0 to 3 to GridColumn, and the enumerators serve as column numbers in the
// table, so the two must stay in step.
constexpr int kColumns = 4;

// Collects the whole row around a cell, because the editor of one column depends on the others:
// the conditions follow from the field, the value editor from the row. The index must be valid,
// since its model is used without a check.
SearchCriterion rowOfIndex(const QModelIndex &index)
{
    SearchCriterion row;
    const QAbstractItemModel *m = index.model();
    row.field = m->index(index.row(), int(GridColumn::Field)).data().toString();
    row.condition = m->index(index.row(), int(GridColumn::Condition)).data().toString();
    row.value = m->index(index.row(), int(GridColumn::Value)).data().toString();
    row.combine = m->index(index.row(), int(GridColumn::Combine)).data().toString();
    return row;
}

// The cell editors of the criteria grid: the field captions, the conditions of the row's kind,
// the value editor of the row's kind (plain edit, date picker, up-down number editor up to 32000)
// and the combine words.
class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(const QLocale &locale, QObject *parent) : QStyledItemDelegate(parent), m_locale(locale) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SearchCriterion row = rowOfIndex(index);
        switch (GridColumn(index.column())) {
        case GridColumn::Field: {
            auto *box = new QComboBox(parent);
            // The blank first entry lets the user empty the field of a row again. It is also the
            // entry setEditorData falls back to when the cell's text is not a known caption.
            box->addItem(QString());
            for (int i = 0; i < searchFieldCount(); ++i)
                box->addItem(searchField(i).caption);
            return box;
        }
        case GridColumn::Condition: {
            auto *box = new QComboBox(parent);
            box->addItems(searchConditions(searchKindOfCaption(row.field)));
            return box;
        }
        case GridColumn::Combine: {
            auto *box = new QComboBox(parent);
            box->addItems(gridCombineWords());
            return box;
        }
        case GridColumn::Value:
            // Date and Number return their own editors; Text leaves both switches and gets the
            // standard editor at the end.
            switch (gridValueEditor(row)) {
            case GridValueEditor::Date: {
                auto *edit = new QDateEdit(parent);
                edit->setCalendarPopup(true);
                edit->setDisplayFormat(m_locale.dateFormat(QLocale::ShortFormat));
                return edit;
            }
            case GridValueEditor::Number: {
                auto *edit = new QSpinBox(parent);
                edit->setRange(0, kGridNumberMaximum);
                return edit;
            }
            case GridValueEditor::Text:
                break;
            }
            break;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data().toString();
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // MatchFixedString compares the whole text but ignores case, so a cell typed as
            // "artist" finds "Artist". Text that is not in the list selects the first entry.
            const int i = box->findText(text, Qt::MatchFixedString);
            box->setCurrentIndex(i >= 0 ? i : 0);
        } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
            // Opens on the cell's date, today when the cell holds none.
            date->setDate(readSearchDate(text, m_locale).value_or(QDate::currentDate()));
        } else if (auto *number = qobject_cast<QSpinBox *>(editor)) {
            // Bounded as a 64-bit number before the cast: a cell read as 5000000000 opens at the
            // maximum, where a bare cast to int would give 705032704. Negative numbers open at 0.
            number->setValue(int(qBound(qint64(0), searchNumber(text, m_locale), qint64(kGridNumberMaximum))));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    // Writes the editor's content back as cell text. For the criteria grid this changes the item,
    // so itemChanged fires and the grid is validated. Numbers are written as plain digits without
    // group separators, dates in the form searchDateText gives for the same locale setEditorData
    // reads with.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentText());
        else if (auto *date = qobject_cast<QDateEdit *>(editor))
            model->setData(index, searchDateText(date->date(), m_locale));
        else if (auto *number = qobject_cast<QSpinBox *>(editor))
            model->setData(index, QString::number(number->value()));
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QLocale m_locale;
};

} // namespace

// The locale is copied in the initializer list, before the context is moved into the model. The
// model must exist before showSimpleForm and showGrid, which read it, and both forms must be built
// before these calls, which write to their widgets.
SearchFormsWidget::SearchFormsWidget(SearchFormModel::Context context, QWidget *parent)
    : QWidget(parent), m_locale(context.locale)
{
    setObjectName(QStringLiteral("SearchForms"));
    m_model = std::make_unique<SearchFormModel>(std::move(context));
    buildSimpleForm();
    buildAdvancedForm();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_simpleForm);
    layout->addWidget(m_advancedForm);
    m_advancedForm->hide();
    showSimpleForm();
    showGrid();
}

// Defaulted here, where SearchFormModel is a complete type, as deleting it through the unique_ptr
// requires.
SearchFormsWidget::~SearchFormsWidget() = default;

void SearchFormsWidget::buildSimpleForm()
{
    m_simpleForm = new QWidget(this);
    m_simpleForm->setObjectName(QStringLiteral("SimpleSearchForm"));
    auto *rows = new QVBoxLayout(m_simpleForm);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(6);
    m_firstRow = new QHBoxLayout;
    m_secondRow = new QHBoxLayout;
    for (QHBoxLayout *row : {m_firstRow, m_secondRow}) {
        row->setSpacing(6);
        rows->addLayout(row);
    }

    m_field = new QComboBox(m_simpleForm);
    m_field->setObjectName(QStringLiteral("SearchField"));
    for (int i = 0; i < searchFieldCount(); ++i)
        m_field->addItem(searchField(i).caption);
    m_field->setCurrentIndex(-1);
    m_field->setMinimumWidth(150);
    m_field->setMaxVisibleItems(20);

    m_condition = new QComboBox(m_simpleForm);
    m_condition->setObjectName(QStringLiteral("SearchCondition"));
    m_condition->setMinimumWidth(110);

    m_values = new QStackedWidget(m_simpleForm);
    m_noValue = new QWidget(m_values);
    m_pickList = new QComboBox(m_values);
    m_pickList->setObjectName(QStringLiteral("SearchPickList"));
    // Must come before the calls to completer() and lineEdit() below: a combo box that is not
    // editable returns null for both.
    m_pickList->setEditable(true);
    // Without this policy, Return would add the typed text to the suggestions.
    m_pickList->setInsertPolicy(QComboBox::NoInsert);
    m_pickList->setMaxVisibleItems(25);
    // The list suggests values in a popup; the text stays what the user typed, so that
    // "Contains beat" searches for "beat" and not for the first value beginning with it.
    m_pickList->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_text = new QLineEdit(m_values);
    m_text->setObjectName(QStringLiteral("SearchText"));
    m_number = new QSpinBox(m_values);
    m_number->setObjectName(QStringLiteral("SearchNumber"));
    // Symmetrical about zero: -2147483647 to 2147483647.
    m_number->setRange(std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max());
    m_date = new QDateEdit(QDate::currentDate(), m_values);
    m_date->setObjectName(QStringLiteral("SearchDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(m_locale.dateFormat(QLocale::ShortFormat));
    // The casts give the braced list one element type; pointers to different widget classes would
    // not be deduced as QWidget pointers.
    for (QWidget *w : {m_noValue, static_cast<QWidget *>(m_pickList), static_cast<QWidget *>(m_text),
                       static_cast<QWidget *>(m_number), static_cast<QWidget *>(m_date)})
        m_values->addWidget(w);
    m_values->setMinimumWidth(220);

    m_simpleSearch = new QPushButton(QStringLiteral("Search"), m_simpleForm);
    m_simpleSearch->setObjectName(QStringLiteral("SimpleSearchButton"));
    m_simpleSearch->setAutoDefault(true);
    m_simpleSearch->setDefault(true);
    m_simpleToggle = new QPushButton(QStringLiteral("Advanced..."), m_simpleForm);
    m_simpleToggle->setObjectName(QStringLiteral("SimpleAdvancedToggle"));
    m_simpleToggle->setCheckable(true);

    m_fieldLabel = new QLabel(QStringLiteral("Field:"), m_simpleForm);
    m_conditionLabel = new QLabel(QStringLiteral("Condition:"), m_simpleForm);
    m_valueLabel = new QLabel(QStringLiteral("Value:"), m_simpleForm);
    // Needs the field, condition, value and button widgets above to exist, as it measures them and
    // puts them into the rows. The event filter follows it, so that later resizes and showings
    // arrange the form again.
    arrangeSimpleForm();
    m_simpleForm->installEventFilter(this);

    connect(m_field, &QComboBox::currentIndexChanged, this, &SearchFormsWidget::fieldChosen);
    // Refilling the list emits this signal too, with -1 after clear() and 0 after the first item
    // is added; the flag keeps these indexes out of the model.
    connect(m_condition, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating)
            m_model->setCondition(index);
    });
    // Pressing Return in a value editor searches, as the default button does.
    connect(m_text, &QLineEdit::returnPressed, this, &SearchFormsWidget::searchRequested);
    connect(m_pickList->lineEdit(), &QLineEdit::returnPressed, this, &SearchFormsWidget::searchRequested);
    // The number and date editors have no such signal: Return is caught before they ignore it.
    m_number->installEventFilter(this);
    m_date->installEventFilter(this);
    connect(m_simpleSearch, &QPushButton::clicked, this, &SearchFormsWidget::searchRequested);
    connect(m_simpleToggle, &QPushButton::toggled, this, [this](bool on) { toggled(on, m_simpleToggle); });
}

// Puts the simple form on one row when it is wide enough and on two otherwise. It runs at each
// resize and showing of the form, so it changes the layouts only when the number of rows changes.
void SearchFormsWidget::arrangeSimpleForm()
{
    const QList<QWidget *> first = {m_fieldLabel, m_field, m_conditionLabel, m_condition};
    const QList<QWidget *> second = {m_valueLabel, m_values, m_simpleSearch, m_simpleToggle};
    auto rowWidth = [this](const QList<QWidget *> &widgets) {
        // Gaps lie between widgets, so four widgets count three gaps: 18 pixels at the spacing of
        // 6.
        int width = m_firstRow->spacing() * int(widgets.size() - 1);
        for (QWidget *w : widgets)
            width += QWidgetItem(w).minimumSize().width();
        return width;
    };
    const QMargins margins = m_simpleForm->layout()->contentsMargins();
    // All eight widgets have seven gaps inside rowWidth, and one more spacing is added as slack:
    // 48 pixels of spacing and 16 of side margins beside the widgets' own minimum widths.
    const int oneRow = margins.left() + margins.right() + rowWidth(first + second) + m_firstRow->spacing();
    const int twoRows = margins.left() + margins.right() + std::max(rowWidth(first), rowWidth(second));
    // The minimum is that of the two-row form. Asking for the one-row width would keep the form
    // from ever becoming narrow enough to break into two rows.
    m_simpleForm->setMinimumWidth(twoRows);
    const int wanted = m_simpleForm->width() >= oneRow ? 1 : 2;
    if (wanted == m_simpleRows)
        return;
    m_simpleRows = wanted;
    for (QHBoxLayout *row : {m_firstRow, m_secondRow}) {
        // takeAt hands over the item, which must then be deleted here. This also removes the
        // stretch left at the end of the first row by an earlier two-row arrangement.
        while (QLayoutItem *item = row->takeAt(0))
            delete item; // the widgets stay in the form
    }
    for (QWidget *w : first)
        m_firstRow->addWidget(w);
    QHBoxLayout *valueRow = wanted == 1 ? m_firstRow : m_secondRow;
    if (wanted == 2)
        m_firstRow->addStretch(1);
    valueRow->addWidget(m_valueLabel);
    valueRow->addWidget(m_values, 1);
    valueRow->addWidget(m_simpleSearch);
    valueRow->addWidget(m_simpleToggle);
}

void SearchFormsWidget::buildAdvancedForm()
{
    m_advancedForm = new QWidget(this);
    m_advancedForm->setObjectName(QStringLiteral("AdvancedSearchForm"));
    auto *outer = new QHBoxLayout(m_advancedForm);
    outer->setContentsMargins(8, 4, 8, 4);

    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    m_grid = new QTableWidget(kSearchGridRows, kColumns, m_advancedForm);
    m_grid->setObjectName(QStringLiteral("SearchGrid"));
    QStringList headers;
    for (int c = 0; c < kColumns; ++c)
        headers << gridColumnCaption(GridColumn(c));
    m_grid->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < kColumns; ++c)
        m_grid->setColumnWidth(c, kGridColumnWidths[c]);
    // The combine column is the last one; stretching it would compete with the value column, which
    // is meant to take up the spare width.
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // In a narrow window the value column gives way; the others keep their widths.
    m_grid->horizontalHeader()->setSectionResizeMode(int(GridColumn::Value), QHeaderView::Stretch);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // setItemDelegate does not take ownership, so the grid is given as parent and deletes the
    // delegate.
    m_grid->setItemDelegate(new GridDelegate(m_locale, m_grid));
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int gridWidth = m_grid->verticalHeader()->sizeHint().width() + 2 * m_grid->frameWidth();
    for (int w : kGridColumnWidths)
        gridWidth += w;
    constexpr int kNarrowestValueColumn = 100;
    // Only the value column may shrink, down to 100 pixels. If it were 250 wide, for instance, the
    // grid could become 150 narrower than its full width, which is also its maximum.
    m_grid->setMinimumWidth(gridWidth - (kGridColumnWidths[int(GridColumn::Value)] - kNarrowestValueColumn));
    m_grid->setMaximumWidth(gridWidth);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Header, all rows and both frame edges fit exactly. With the scroll bars switched off, a
    // lower height would put the last rows out of sight.
    m_grid->setFixedHeight(m_grid->horizontalHeader()->sizeHint().height()
                           + kSearchGridRows * m_grid->verticalHeader()->defaultSectionSize()
                           + 2 * m_grid->frameWidth());
    m_grid->installEventFilter(this);
    left->addWidget(m_grid);

    m_readable = new QLabel(m_advancedForm);
    m_readable->setObjectName(QStringLiteral("ReadableStatement"));
    m_readable->setWordWrap(true);
    m_readable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readable->setMinimumHeight(m_readable->fontMetrics().height());
    left->addWidget(m_readable);
    m_corrections = new QLabel(m_advancedForm);
    m_corrections->setObjectName(QStringLiteral("GridCorrections"));
    m_corrections->setWordWrap(true);
    m_corrections->setStyleSheet(QStringLiteral("color: #a03000;"));
    left->addWidget(m_corrections);
    outer->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    m_advancedSearch = new QPushButton(QStringLiteral("Search"), m_advancedForm);
    m_advancedSearch->setObjectName(QStringLiteral("AdvancedSearchButton"));
    m_advancedToggle = new QPushButton(QStringLiteral("Advanced..."), m_advancedForm);
    m_advancedToggle->setObjectName(QStringLiteral("AdvancedToggle"));
    m_advancedToggle->setCheckable(true);
    m_clear = new QPushButton(QStringLiteral("Clear"), m_advancedForm);
    m_moveUp = new QPushButton(QStringLiteral("Move up"), m_advancedForm);
    m_moveDown = new QPushButton(QStringLiteral("Move down"), m_advancedForm);
    for (QPushButton *b : {m_advancedSearch, m_advancedToggle, m_clear, m_moveUp, m_moveDown})
        buttons->addWidget(b);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->addStretch(1);

    connect(m_grid, &QTableWidget::itemChanged, this, [this] {
        if (!m_updating)
            validateGrid();
    });
    connect(m_advancedSearch, &QPushButton::clicked, this, &SearchFormsWidget::searchRequested);
    connect(m_advancedToggle, &QPushButton::toggled, this, [this](bool on) { toggled(on, m_advancedToggle); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The model is emptied first and the cells follow from it. showGrid holds back
        // itemChanged, so clearing does not start a validation, and the old messages have to be
        // removed here.
        clearSearchGrid(m_model->grid());
        m_corrections->clear();
        showGrid();
    });
    connect(m_moveUp, &QPushButton::clicked, this, [this] { moveGridRow(-1); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { moveGridRow(1); });
}

// Takes the state from the model and switches to the advanced form if the model says so. The
// toggles are set under m_updating, so setAdvanced does not run and formSwitched is not emitted.
void SearchFormsWidget::load()
{
    m_model->load();
    showSimpleForm();
    if (m_model->isAdvanced()) {
        // As if the advanced toggle had been pressed.
        m_updating = true;
        m_simpleToggle->setChecked(true);
        m_advancedToggle->setChecked(true);
        m_updating = false;
        m_simpleForm->hide();
        m_advancedForm->show();
        m_advancedSearch->setDefault(true);
        m_simpleSearch->setDefault(false);
    }
}

void SearchFormsWidget::fieldChosen(int index)
{
    if (m_updating)
        return;
    // Must precede setField, because the model's current field decides which editor is read. When
    // going from a text field to a number field, a later push would read the number editor and
    // lose the typed text.
    pushValueToModel();
    m_model->setField(index);
    showSimpleForm();
}

// Brings field, conditions and suggestions in line with the model. The flag has to be set before
// clear(): otherwise the signals of refilling would have set the model's condition to 0 by the
// time condition() is read.
void SearchFormsWidget::showSimpleForm()
{
    m_updating = true;
    m_field->setCurrentIndex(m_model->field());
    m_condition->clear();
    m_condition->addItems(m_model->conditions());
    m_condition->setCurrentIndex(m_model->condition());
    m_pickList->clear();
    m_pickList->addItems(m_model->pickListTexts());
    m_updating = false;
    showValueEditor();
}

// Turns to the page for the model's kind of value. Only the pick list is also filled with the
// value; the text, number and date editors keep what they show, and restore fills them itself.
void SearchFormsWidget::showValueEditor()
{
    m_updating = true;
    switch (m_model->valueEditor()) {
    case SimpleValueEditor::None:
        m_values->setCurrentWidget(m_noValue);
        break;
    case SimpleValueEditor::PickList: {
        const int i = m_pickList->findText(m_model->value(), Qt::MatchExactly);
        // The index is -1 when the list does not hold the value, which empties the edit line. The
        // text is therefore set afterwards.
        m_pickList->setCurrentIndex(i);
        m_pickList->setEditText(m_model->value());
        m_values->setCurrentWidget(m_pickList);
        break;
    }
    case SimpleValueEditor::Text:
        m_values->setCurrentWidget(m_text);
        break;
    case SimpleValueEditor::Number:
        m_values->setCurrentWidget(m_number);
        break;
    case SimpleValueEditor::Date:
        m_values->setCurrentWidget(m_date);
        break;
    }
    m_updating = false;
}

// Stores the value from the editor that belongs to the model's present kind. With no editor the
// model's value is left as it is.
void SearchFormsWidget::pushValueToModel()
{
    switch (m_model->valueEditor()) {
    case SimpleValueEditor::None:
        break;
    case SimpleValueEditor::PickList:
        m_model->setValue(m_pickList->currentText());
        break;
    case SimpleValueEditor::Text:
        m_model->setValue(m_text->text());
        break;
    case SimpleValueEditor::Number:
        m_model->setValue(QString::number(m_number->value()));
        break;
    case SimpleValueEditor::Date:
        m_model->setDate(m_date->date());
        break;
    }
}

// Null when the present search takes no value, so callers must check before using it.
QWidget *SearchFormsWidget::currentValueEditor() const
{
    QWidget *w = m_values->currentWidget();
    return w == m_noValue ? nullptr : w;
}

QString SearchFormsWidget::shownValue() const
{
    switch (m_model->valueEditor()) {
    case SimpleValueEditor::PickList:
        // The value as typed, whether or not the list holds it, as the command line shows it.
        return m_pickList->currentText();
    case SimpleValueEditor::Text:
        return m_text->text();
    case SimpleValueEditor::Number:
        return QString::number(m_number->value());
    case SimpleValueEditor::Date:
        return m_date->text();
    case SimpleValueEditor::None:
        break;
    }
    return {};
}

// Moves what the widgets show into the model before the statement is made, since typing in the
// simple form's editors does not reach the model by itself.
SearchStatement SearchFormsWidget::startSearch()
{
    if (m_model->isAdvanced()) {
        // The grid as its cells show it, checked as when it loses the focus.
        // An open cell editor hands its text to the cell when it loses the focus.
        if (QWidget *focus = QApplication::focusWidget(); focus && focus != m_grid && m_grid->isAncestorOf(focus))
            m_grid->setFocus();
        readGrid();
        validateGrid();
    } else {
        pushValueToModel();
    }
    return m_model->startSearch();
}

// Returns false and leaves the widgets alone when the model cannot restore the slot. Otherwise the
// widgets are refilled from the model, and formSwitched is emitted even if the same form stays on
// view.
bool SearchFormsWidget::restore(int slot)
{
    if (!m_model->restore(slot))
        return false;
    // If the toggles' signals got through, setAdvanced could push the old editor content over the
    // value just restored.
    m_updating = true;
    m_simpleToggle->setChecked(m_model->isAdvanced());
    m_advancedToggle->setChecked(m_model->isAdvanced());
    m_updating = false;
    showSimpleForm();
    if (!m_model->isAdvanced()) {
        // The stored value into the editor of the field's kind.
        switch (m_model->valueEditor()) {
        case SimpleValueEditor::Text:
            m_text->setText(m_model->value());
            break;
        case SimpleValueEditor::Number:
            // Clamped in 64 bits like the grid's numbers, but to this editor's own range, which
            // includes negative values.
            m_number->setValue(int(qBound(qint64(m_number->minimum()), searchNumber(m_model->value(), m_locale),
                                          qint64(m_number->maximum()))));
            break;
        case SimpleValueEditor::Date:
            m_date->setDate(m_model->date());
            break;
        // showSimpleForm has already put the value into the pick list.
        case SimpleValueEditor::PickList:
        case SimpleValueEditor::None:
            break;
        }
    }
    m_corrections->clear();
    showGrid();
    m_simpleForm->setVisible(!m_model->isAdvanced());
    m_advancedForm->setVisible(m_model->isAdvanced());
    m_simpleSearch->setDefault(!m_model->isAdvanced());
    m_advancedSearch->setDefault(m_model->isAdvanced());
    emit formSwitched();
    return true;
}

void SearchFormsWidget::toggled(bool advanced, QPushButton *source)
{
    if (m_updating)
        return;
    setAdvanced(advanced);
    // The advanced form's Search button becomes the default when its own toggle switched it on.
    if (advanced && source == m_advancedToggle)
        m_advancedSearch->setDefault(true);
}

// Keeps both toggles, the model, the visible form and the default button in step. setChecked emits
// toggled, so without the flag the call for one button would come back here through the other.
void SearchFormsWidget::setAdvanced(bool advanced)
{
    m_updating = true;
    m_simpleToggle->setChecked(advanced);
    m_advancedToggle->setChecked(advanced);
    m_updating = false;
    if (!advanced)
        pushValueToModel();
    m_model->setAdvanced(advanced);
    m_simpleForm->setVisible(!advanced);
    m_advancedForm->setVisible(advanced);
    if (!advanced) {
        m_advancedSearch->setDefault(false);
        m_simpleSearch->setDefault(true);
    } else {
        m_simpleSearch->setDefault(false);
    }
    emit formSwitched();
}

void SearchFormsWidget::focusValue()
{
    QWidget *editor = m_values->currentWidget();
    // The empty page is a plain QWidget with the focus policy NoFocus, so the field box takes the
    // focus when there is no value to enter.
    if (isAdvanced() || !editor || editor->focusPolicy() == Qt::NoFocus)
        editor = m_field;
    editor->setFocus(Qt::OtherFocusReason);
}

bool SearchFormsWidget::isAdvanced() const
{
    return m_model->isAdvanced();
}

// Writes the model's rows into the cells and renews the statement. The first call, from the
// constructor, creates the items, so later calls and setGridCell find one in each cell. The flag
// matters here: validateGrid calls this method, and an unguarded itemChanged would call
// validateGrid again.
void SearchFormsWidget::showGrid()
{
    m_updating = true;
    const SearchGrid &rows = m_model->grid();
    for (int r = 0; r < kSearchGridRows; ++r) {
        // A copy, because gridCell gives writable access to a row, as readGrid shows; the model's
        // own row cannot be changed from here.
        SearchCriterion row = rows[size_t(r)];
        for (int c = 0; c < kColumns; ++c) {
            const QString text = kolvane::gridCell(row, GridColumn(c));
            QTableWidgetItem *item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                if (c == int(GridColumn::Condition) || c == int(GridColumn::Combine))
                    item->setTextAlignment(Qt::AlignCenter);
                m_grid->setItem(r, c, item);
            }
            if (item->text() != text)
                item->setText(text);
        }
    }
    m_updating = false;
    refreshReadable();
}

void SearchFormsWidget::readGrid()
{
    SearchGrid &rows = m_model->grid();
    for (int r = 0; r < kSearchGridRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const QTableWidgetItem *item = m_grid->item(r, c);
            kolvane::gridCell(rows[size_t(r)], GridColumn(c)) = item ? item->text() : QString();
        }
}

// Describes the model's rows and not the cells, so readGrid has to run first when cells have
// changed.
void SearchFormsWidget::refreshReadable()
{
    m_readable->setText(m_model->readableStatement());
}

// Makes a round trip: the cells go into the model, the model corrects its rows and reports each
// correction, and showGrid puts the corrected rows back. The message label is replaced each time
// and becomes empty when nothing was corrected.
void SearchFormsWidget::validateGrid()
{
    readGrid();
    const QList<GridCorrection> corrections = m_model->validateGrid();
    QStringList lines;
    for (const GridCorrection &c : corrections)
        lines << c.message;
    m_corrections->setText(lines.join(QLatin1Char('\n')));
    showGrid();
}

// Each changed cell is validated at once, so a row filled by several calls is also checked while
// it is still incomplete.
void SearchFormsWidget::setGridCell(int row, GridColumn column, const QString &text)
{
    QTableWidgetItem *item = m_grid->item(row, int(column));
    if (item)
        item->setText(text); // itemChanged validates
}

QString SearchFormsWidget::gridCell(int row, GridColumn column) const
{
    const QTableWidgetItem *item = m_grid->item(row, int(column));
    return item ? item->text() : QString();
}

// Swaps the current row with its neighbour, -1 for up and 1 for down. Without a current cell
// currentRow() is -1 and row 0 is taken: down then swaps rows 0 and 1, while up gives -1 and does
// nothing.
void SearchFormsWidget::moveGridRow(int delta)
{
    const int from = qMax(0, m_grid->currentRow());
    const int to = from + delta;
    if (to < 0 || to >= kSearchGridRows)
        return;
    readGrid();
    std::swap(m_model->grid()[size_t(from)], m_model->grid()[size_t(to)]);
    showGrid();
    // The selection follows the moved row, so pressing the button again moves the same criterion
    // further.
    m_grid->setCurrentCell(to, qMax(0, m_grid->currentColumn()));
    validateGrid();
}

QString SearchFormsWidget::readableText() const
{
    return m_readable->text();
}

QString SearchFormsWidget::correctionsText() const
{
    return m_corrections->text();
}

bool SearchFormsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_simpleForm && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        arrangeSimpleForm();
    if ((watched == m_number || watched == m_date) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Turns the typed text into the editor's value first; otherwise the search could read
            // the value from before the typing.
            static_cast<QAbstractSpinBox *>(watched)->interpretText();
            emit searchRequested();
            // The key stops here. Passed on, it could also press the default Search button and
            // start a second search.
            return true;
        }
    }
    if (watched == m_grid) {
        // The focus comes back to the grid when a cell editor closes, so this checks the row just
        // edited. The branch for losing the focus also runs when an editor opens; it copies the
        // cells and renews the statement without validating.
        if (event->type() == QEvent::FocusIn)
            validateGrid();
        else if (event->type() == QEvent::FocusOut) {
            readGrid();
            refreshReadable();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kolvane::gui
