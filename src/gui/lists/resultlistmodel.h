#pragma once

#include "columns/listcolumns.h"
#include "lists/listrow.h"
#include "lists/rowsource.h"

#include <QAbstractItemModel>
#include <QCache>
#include <QColor>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace kolvane::gui {

class MediaState;

// The items of a result list: either a flat list of entries, or group nodes (artist, album or
// genre) whose rows are read when a node is expanded. A line holds its row id and, in lists of
// entries (collections), its member id and position, so the same row may be listed twice; the
// records are read in batches when the view shows them, so a list of a million rows stays small.
class ResultListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr QColor availableColour() { return QColor(232, 255, 232); }
    static constexpr QColor unavailableColour() { return QColor(255, 215, 215); }
    // The grey of texts that stand in for an empty value (the file name of a line without a
    // title), from the palette's placeholder text, readable on the lines' light backgrounds.
    static QColor placeholderTextColour();

    ResultListModel(RowSource *source, const MediaState *media, QObject *parent = nullptr);

    // Replaces the columns (removing every item).
    void setColumns(QList<ListColumn> columns);
    const QList<ListColumn> &columns() const { return m_columns; }
    QList<ListColumn> &columns() { return m_columns; }

    // Removes every item.
    void clear();
    // fillList: appends one item per row of the select, at the top level or as the children of a
    // group node. Returns the number of rows appended.
    int fillList(const ListQuery &statement, const QModelIndex &parent = {});
    // Appends the rows with these ids at the top level.
    int appendIds(const QList<qint32> &ids);
    // Appends lines that carry a membership (or a group number) at the top level.
    int appendEntries(const QList<ListEntry> &entries);
    // The entry of a top-level line (row id only outside lists of entries); empty for nodes.
    ListEntry entry(const QModelIndex &index) const;
    // Every top-level line in list order.
    QList<ListEntry> topLevelEntries() const;
    // Removes every line that shows one of these rows (top level and loaded children); returns
    // how many lines went.
    int removeRowIds(const QSet<qint32> &ids);
    // Removes a group node with its children.
    void removeGroupNode(const QModelIndex &group);
    // Adds one group node per caption (tree levels).
    void addGroupNodes(const QStringList &captions);
    // The select that lists a group node's files; set by the browse window.
    void setNodeStatement(std::function<ListQuery(const QString &caption)> f) { m_nodeStatement = std::move(f); }
    std::optional<ListQuery> nodeStatement(const QModelIndex &group) const;
    // What a group node of the empty value shows ("(no artist)"); its caption stays empty.
    void setEmptyGroupText(const QString &text) { m_emptyGroupText = text; }

    bool isGroup(const QModelIndex &index) const;
    QString groupCaption(const QModelIndex &index) const;
    bool isFileItem(const QModelIndex &index) const { return index.isValid() && !isGroup(index); }
    // The row id of a file item, or 0.
    qint32 rowId(const QModelIndex &index) const;
    // The record of a file item (read when needed), or nullopt for group nodes and rows gone.
    std::optional<ListRow> rowData(const QModelIndex &index) const;
    // Deletes the children of a group node, so that expanding it reads the archive again.
    void releaseChildren(const QModelIndex &group);
    // Reads the children of a group node now.
    void loadChildren(const QModelIndex &group);
    // The row with this id changed in the archive: its items read it again.
    void refreshRow(qint32 id);
    // colourAllRows: the media changed; every row's colour and drive text are worked out again.
    void colourAllRows();

    // Total number of items in list order (group nodes, their loaded children, flat rows).
    int itemCount() const;
    // Items in list order: the position of an index and the index at a position.
    int listPosition(const QModelIndex &index) const;
    QModelIndex indexAtListPosition(int position) const;
    // Ids of every top-level file item, in list order.
    const QList<qint32> &topLevelIds() const { return m_topIds; }

    // The text of a column of an item as shown (column 0 is the caption).
    QString cellText(const QModelIndex &index, int column) const;
    // Searches from list position `from` for the first item whose visible texts contain the text
    // (case ignored); visibleColumn tells which columns count. Returns the position or -1.
    int findText(const QString &text, int from, const std::function<bool(int)> &visibleColumn) const;

    // Lines coloured by their entry's group number (odd white, even light blue) instead of by
    // their medium; top-level lines with a check box of their own.
    static constexpr QColor evenGroupColour() { return QColor(202, 228, 255); }
    void setGroupColouring(bool on) { m_groupColouring = on; }
    void setCheckable(bool on) { m_checkable = on; }
    bool isChecked(int topLevelRow) const;
    void setChecked(int topLevelRow, bool checked);

    // Sorting by a column, children within their node.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    // Lines of a flat list dragged to another place of the same list (an ordered collection):
    // the drag carries the lines, and dropping them emits linesDropped.
    void setInternalMove(bool on) { m_internalMove = on; }
    bool internalMove() const { return m_internalMove; }
    static QString linesMimeType() { return QStringLiteral("application/x-kolvane-list-lines"); }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // Top-level lines (in list order) dropped before the line `before` (rowCount(): at the end).
    void linesDropped(const QList<int> &lines, int before);

private:
    // What a line of a list of entries carries beyond its row id.
    struct EntryExtra {
        qint32 memberId = 0;
        double position = 0;
        int group = 0;
        bool checked = false;
    };
    struct Group {
        QString caption;
        bool loaded = false;
        QList<qint32> children;
    };

    const QList<qint32> *listOf(const QModelIndex &index) const;
    const ListRow *record(const QList<qint32> &list, int row) const;
    // A top-level line or a line below a node.
    enum class LineLevel { Top, Child };
    // Whether a sort may order the ids by the whole statement in the engine or only the rows read.
    enum class SortSource { ReadRows, WholeStatement };
    int effectiveKind(int column, LineLevel level) const;
    QString textOf(const ListRow &r, int kind) const;
    QVariant sortValue(const ListRow &r, int kind) const;
    void sortIds(QList<qint32> &ids, int column, Qt::SortOrder order, LineLevel level, SortSource source,
                 QList<int> &newPositionOfOld, const QList<EntryExtra> *extras = nullptr);
    QString lineText(const QModelIndex &index, const ListRow &r, int kind) const;
    // The text shown in place of an empty value (a group node's, a title's), or nullopt.
    std::optional<QString> standIn(const QModelIndex &index) const;

    RowSource *m_source;
    const MediaState *m_media;
    QList<ListColumn> m_columns;
    QList<qint32> m_topIds;
    // Parallel to m_topIds in lists of entries, empty otherwise (plain lists stay at one id a line).
    QList<EntryExtra> m_topExtras;
    QList<Group> m_groups;
    std::optional<ListQuery> m_topStatement; // the one select the top level was filled from
    std::function<ListQuery(const QString &)> m_nodeStatement;
    QString m_emptyGroupText;
    mutable QCache<qint32, ListRow> m_cache;
    bool m_groupColouring = false;
    bool m_checkable = false;
    bool m_internalMove = false;
};

} // namespace kolvane::gui
