/*
 * Serves a flat list of archive lines, or groups with child lines, to a Qt view. The structure
 * holds only row ids; cell texts, colours and icons come from full rows that record() reads from
 * the source in batches and keeps in a bounded cache. An index carries internal id 0 at the top
 * level and its group's row plus one below it, which is how listOf() and parent() find their way.
 * Filling, sorting and removing change the id lists between Qt's begin and end signals. While the
 * top level still comes from one statement, that statement is remembered so that sorting can let
 * the archive do the work.
 */
#include "lists/resultlistmodel.h"

#include "archive/sortkeys.h"
#include "common/themeicons.h"

#include "lists/mediastate.h"

#include "columns/columncells.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace kolvane::gui {

namespace {

// Counts rows, not bytes: record() inserts each row at the cache's default cost of 1.
constexpr int kCacheRows = 20000;

// The internal id of a child's index. The added 1 keeps the first group's children apart from
// top-level indexes, which carry 0: children of group 0 get 1, those of group 2 get 3.
quintptr groupTag(int group)
{
    return quintptr(group) + 1;
}

// What one line is compared by when sorting. Only one member is filled, depending on the sort
// type; a line for which no value is found keeps 0 and the empty text, so it comes first in
// ascending order.
struct SortKey {
    double number = 0;
    QString text;
};

// Turns a cell value into its comparison key. Text is upper-cased so that case does not matter; a
// value that is no number counts as 0.
SortKey keyOf(const QVariant &value, SortType type)
{
    SortKey k;
    switch (type) {
    case SortType::Text:
        k.text = value.toString().toUpper();
        break;
    case SortType::Number:
    case SortType::Float:
        k.number = value.toDouble();
        break;
    case SortType::Date: {
        // Stored as ISO text; the empty date (value 0) sorts first.
        const QString t = value.toString();
        // Only the leading date counts, so "2020-05-01 18:30" and "2020-05-01" get the same key.
        // Text that is shorter or does not parse gives 0, like the empty date.
        const QDate d = t.size() >= 10 ? QDate::fromString(t.left(10), Qt::ISODate) : QDate();
        k.number = d.isValid() ? double(d.toJulianDay()) : 0.0;
        break;
    }
    }
    return k;
}

} // namespace

QColor ResultListModel::placeholderTextColour()
{
    // Lines keep their light backgrounds under a dark theme too, whose placeholder text is light.
    const QColor placeholder = QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
    // Only an opaque colour of at most medium lightness is taken from the theme. White, with
    // lightness 255, fails the test, and so does a dark but half-transparent colour; both give way
    // to the fixed grey.
    if (placeholder.alpha() == 255 && placeholder.lightness() <= 160)
        return placeholder;
    return QColor(128, 128, 128);
}

ResultListModel::ResultListModel(RowSource *source, const MediaState *media, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_media(media), m_cache(kCacheRows)
{
}

// Changing the columns also empties the list, so the caller has to fill it again afterwards. All
// of it happens within one model reset because indexes held by views become invalid.
void ResultListModel::setColumns(QList<ListColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_topIds.clear();
    m_topExtras.clear();
    m_groups.clear();
    m_topStatement.reset();
    m_cache.clear();
    endResetModel();
}

// Empties lines, groups, cache and remembered statement together but keeps the columns. A
// statement left behind would make the next sort work from a select that no longer matches the
// list.
void ResultListModel::clear()
{
    beginResetModel();
    m_topIds.clear();
    m_topExtras.clear();
    m_groups.clear();
    m_topStatement.reset();
    m_cache.clear();
    endResetModel();
}

// Appends the selected rows either to a group or, without a parent, to the top level, and returns
// how many there were. A valid parent that is not a group node is refused with 0, though the
// select has run by then.
int ResultListModel::fillList(const ListQuery &statement, const QModelIndex &parent)
{
    const QList<qint32> ids = m_source->selectIds(statement);
    if (parent.isValid()) {
        if (!isGroup(parent))
            return 0;
        Group &g = m_groups[parent.row()];
        // Rows just selected are dropped from the cache so that their next display reads them
        // afresh from the source.
        for (qint32 id : ids)
            m_cache.remove(id);
        // Qt needs the range of new rows announced before the list grows, with an inclusive end: 3
        // rows added to 5 children are announced as 5 to 7. An empty result has no such range and
        // is skipped.
        if (!ids.isEmpty()) {
            beginInsertRows(parent, int(g.children.size()), int(g.children.size() + ids.size() - 1));
            g.children.append(ids);
            endInsertRows();
        }
        // Set for an empty result too; otherwise canFetchMore() would keep offering the group and
        // the select would run again.
        g.loaded = true;
        return int(ids.size());
    }
    // Must be read before appendIds() fills the list. The statement is stored only after that
    // call, as appendIds() clears it. Only a fill of an empty list is described by a single
    // statement; a second fill leaves the list without one, and sorting then works from the ids.
    const bool first = m_topIds.isEmpty();
    const int n = appendIds(ids);
    if (first)
        m_topStatement = statement;
    else
        m_topStatement.reset();
    return n;
}

int ResultListModel::appendIds(const QList<qint32> &ids)
{
    if (ids.isEmpty())
        return 0;
    // Lines added by hand are not covered by the remembered statement, so sorting must no longer
    // rely on it.
    m_topStatement.reset();
    for (qint32 id : ids)
        m_cache.remove(id);
    beginInsertRows({}, int(m_topIds.size()), int(m_topIds.size() + ids.size() - 1));
    m_topIds.append(ids);
    // The extras are either empty or exactly as many as the top-level lines. Plain ids therefore
    // add default extras only if the list already has some.
    if (!m_topExtras.isEmpty())
        m_topExtras.resize(m_topIds.size());
    endInsertRows();
    return int(ids.size());
}

// Appends lines that carry a member id, a position and a group number of their own. The same row
// id may come more than once, as these details are kept per line and not per row.
int ResultListModel::appendEntries(const QList<ListEntry> &entries)
{
    if (entries.isEmpty())
        return 0;
    m_topStatement.reset();
    beginInsertRows({}, int(m_topIds.size()), int(m_topIds.size() + entries.size() - 1));
    // Lines added earlier as plain ids may have no extras yet. They get default ones first, so
    // that the new extras land at the same line numbers as their ids.
    m_topExtras.resize(m_topIds.size());
    m_topIds.reserve(m_topIds.size() + entries.size());
    m_topExtras.reserve(m_topIds.size() + entries.size());
    for (const ListEntry &e : entries) {
        m_cache.remove(e.rowId);
        m_topIds.append(e.rowId);
        m_topExtras.append(EntryExtra{e.memberId, e.position, e.group});
    }
    endInsertRows();
    return int(entries.size());
}

// Joins the row id of a line with its own details. Child lines have no extras and so return
// defaults beside the id; a group node or an index out of range returns a default entry.
ListEntry ResultListModel::entry(const QModelIndex &index) const
{
    const QList<qint32> *list = listOf(index);
    if (!list || index.row() >= list->size())
        return {};
    ListEntry e;
    e.rowId = list->at(index.row());
    if (list == &m_topIds && index.row() < m_topExtras.size()) {
        const EntryExtra &x = m_topExtras[index.row()];
        e.memberId = x.memberId;
        e.position = x.position;
        e.group = x.group;
    }
    return e;
}

// Returns the lines in their present order, so after a sort the sorted one. A grouped list has no
// plain top-level lines and gives an empty result.
QList<ListEntry> ResultListModel::topLevelEntries() const
{
    QList<ListEntry> out;
    if (!m_groups.isEmpty())
        return out;
    out.reserve(m_topIds.size());
    for (qsizetype i = 0; i < m_topIds.size(); ++i) {
        ListEntry e;
        e.rowId = m_topIds[i];
        if (i < m_topExtras.size()) {
            e.memberId = m_topExtras[i].memberId;
            e.position = m_topExtras[i].position;
            e.group = m_topExtras[i].group;
        }
        out.append(e);
    }
    return out;
}

// Removes every line showing one of the ids, at the top level or in all groups, and returns the
// number of lines, which can exceed the number of ids. The remembered statement stays: sortIds()
// skips ids that the select returns but the list no longer holds.
int ResultListModel::removeRowIds(const QSet<qint32> &ids)
{
    if (ids.isEmpty())
        return 0;
    int removed = 0;
    // Runs of lines go in one step each, from the end so that the rows before stay put.
    auto removeFrom = [&](QList<qint32> &list, QList<EntryExtra> *extras, const QModelIndex &parent) {
        for (qsizetype i = list.size() - 1; i >= 0;) {
            if (!ids.contains(list[i])) {
                --i;
                continue;
            }
            qsizetype first = i;
            while (first > 0 && ids.contains(list[first - 1]))
                --first;
            beginRemoveRows(parent, int(first), int(i));
            list.remove(first, i - first + 1);
            // Extras go with their lines. The bounds also cover the empty extras of a plain list.
            if (extras && extras->size() > first)
                extras->remove(first, std::min(i - first + 1, extras->size() - first));
            endRemoveRows();
            removed += int(i - first + 1);
            i = first - 1;
        }
    };
    if (m_groups.isEmpty()) {
        removeFrom(m_topIds, &m_topExtras, {});
    } else {
        for (int g = 0; g < m_groups.size(); ++g)
            removeFrom(m_groups[g].children, nullptr, index(g, 0));
    }
    for (qint32 id : ids)
        m_cache.remove(id);
    return removed;
}

// Removes a group together with its children. Groups below move up by one, so child indexes that
// were obtained earlier and not held as persistent ones name the wrong group afterwards.
void ResultListModel::removeGroupNode(const QModelIndex &group)
{
    if (!isGroup(group))
        return;
    const int row = group.row();
    beginRemoveRows({}, row, row);
    // The children's ids are needed here, so the cache is cleared before the group itself goes.
    for (qint32 id : m_groups[row].children)
        m_cache.remove(id);
    m_groups.removeAt(row);
    endRemoveRows();
}

// Appends groups that are not loaded yet; their children come later through loadChildren(). The
// announced rows are counted from the groups alone, so the list must not hold plain top-level
// lines. As soon as one group exists, the model treats its top level as groups.
void ResultListModel::addGroupNodes(const QStringList &captions)
{
    if (captions.isEmpty())
        return;
    beginInsertRows({}, int(m_groups.size()), int(m_groups.size() + captions.size() - 1));
    for (const QString &c : captions)
        m_groups.append(Group{c, false, {}});
    endInsertRows();
}

// Asks the installed function for the select behind a group, going by the caption alone. There is
// none for an index that is not a group or when no function is set.
std::optional<ListQuery> ResultListModel::nodeStatement(const QModelIndex &group) const
{
    if (!isGroup(group) || !m_nodeStatement)
        return std::nullopt;
    return m_nodeStatement(m_groups[group.row()].caption);
}

// Internal id 0 alone does not make a group, as plain top-level lines carry it too; there must be
// groups in the model.
bool ResultListModel::isGroup(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == 0 && !m_groups.isEmpty() && index.row() < m_groups.size();
}

QString ResultListModel::groupCaption(const QModelIndex &index) const
{
    return isGroup(index) ? m_groups[index.row()].caption : QString();
}

// Finds the id list in which the index's row number counts: the top-level lines, a group's
// children, or null for a group node. The pointer leads into the model's own data and must not be
// kept across a change of the list.
const QList<qint32> *ResultListModel::listOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == 0)
        return m_groups.isEmpty() ? &m_topIds : nullptr;
    const qsizetype g = qsizetype(index.internalId()) - 1;
    return g < m_groups.size() ? &m_groups[g].children : nullptr;
}

// Returns 0 for a group node, an invalid index or a row past the end.
qint32 ResultListModel::rowId(const QModelIndex &index) const
{
    const QList<qint32> *list = listOf(index);
    return list && index.row() < list->size() ? list->at(index.row()) : 0;
}

// Returns the full row for a line, reading it if the cache lacks it. The cache owns the row, and a
// later read may push it out, so callers use the pointer at once or copy from it, as rowData()
// does.
const ListRow *ResultListModel::record(const QList<qint32> &list, int row) const
{
    if (row < 0 || row >= list.size())
        return nullptr;
    const qint32 id = list[row];
    if (const ListRow *r = m_cache.object(id))
        return r;
    // Read the batch of rows around this one: the view asks for neighbouring rows next.
    const int start = row - row % kIdBatch;
    QList<qint32> wanted;
    for (int i = start; i < list.size() && i < start + kIdBatch; ++i) {
        if (!m_cache.contains(list[i]))
            wanted.append(list[i]);
    }
    for (ListRow &r : m_source->readRows(wanted)) {
        // The id is taken before the row is moved into the object that the cache will own.
        const qint32 rid = r.id;
        m_cache.insert(rid, new ListRow(std::move(r)));
    }
    // Still null if the source did not return the row, for example because it has been deleted;
    // callers have to check.
    return m_cache.object(id);
}

// Returns a copy that outlives the cache entry. Member id and position are filled in from the
// line, as the cached row is shared by all lines with the same id.
std::optional<ListRow> ResultListModel::rowData(const QModelIndex &index) const
{
    const QList<qint32> *list = listOf(index);
    if (!list)
        return std::nullopt;
    const ListRow *r = record(*list, index.row());
    if (!r)
        return std::nullopt;
    ListRow out = *r;
    const ListEntry e = entry(index);
    out.memberId = e.memberId;
    out.position = e.position;
    return out;
}

// Drops a group's children but keeps the node. Resetting the loaded flag lets the next expansion
// run the select again.
void ResultListModel::releaseChildren(const QModelIndex &group)
{
    if (!isGroup(group))
        return;
    Group &g = m_groups[group.row()];
    if (!g.children.isEmpty()) {
        beginRemoveRows(group, 0, int(g.children.size() - 1));
        for (qint32 id : g.children)
            m_cache.remove(id);
        g.children.clear();
        endRemoveRows();
    }
    g.loaded = false;
}

// Fills a group once; further calls do nothing until releaseChildren(). A group without a
// statement is marked as loaded as well, so that the view stops asking.
void ResultListModel::loadChildren(const QModelIndex &group)
{
    if (!isGroup(group) || m_groups[group.row()].loaded)
        return;
    if (const std::optional<ListQuery> st = nodeStatement(group))
        fillList(*st, group);
    else
        m_groups[group.row()].loaded = true;
}

// Discards the cached row and reports every line that shows it. The search does not stop at the
// first hit, since a row can stand on several lines and in several groups. The cache entry goes
// first so that the repaint reads new data.
void ResultListModel::refreshRow(qint32 id)
{
    m_cache.remove(id);
    const int lastColumn = int(m_columns.size()) - 1;
    if (lastColumn < 0)
        return;
    for (int i = 0; i < m_topIds.size(); ++i) {
        if (m_topIds[i] == id)
            emit dataChanged(index(i, 0), index(i, lastColumn));
    }
    for (int g = 0; g < m_groups.size(); ++g) {
        const QList<qint32> &children = m_groups[g].children;
        for (int i = 0; i < children.size(); ++i) {
            if (children[i] == id)
                emit dataChanged(index(i, 0, index(g, 0)), index(i, lastColumn, index(g, 0)));
        }
    }
}

// Makes the view ask again for colours and texts without reading the rows anew. One signal covers
// a single parent, so the top level and each filled group need their own.
void ResultListModel::colourAllRows()
{
    const int lastColumn = int(m_columns.size()) - 1;
    if (lastColumn < 0)
        return;
    const QList<int> roles = {Qt::BackgroundRole, Qt::DisplayRole};
    if (!m_topIds.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_topIds.size()) - 1, lastColumn), roles);
    for (int g = 0; g < m_groups.size(); ++g) {
        if (m_groups[g].children.isEmpty())
            continue;
        const QModelIndex parentIndex = index(g, 0);
        emit dataChanged(index(0, 0, parentIndex), index(int(m_groups[g].children.size()) - 1, lastColumn, parentIndex),
                         roles);
    }
}

// Counts lines as in a fully expanded list: groups plus the children they hold now. Children not
// loaded yet do not count.
int ResultListModel::itemCount() const
{
    if (m_groups.isEmpty())
        return int(m_topIds.size());
    qsizetype n = m_groups.size();
    for (const Group &g : m_groups)
        n += g.children.size();
    return int(n);
}

// Numbers all lines from top to bottom, groups included, whether expanded or not. With groups of 3
// and 2 children, the second group is at 4 and its first child at 5. An invalid index gives -1.
int ResultListModel::listPosition(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    if (m_groups.isEmpty())
        return index.row();
    const int groupRow = index.internalId() == 0 ? index.row() : int(index.internalId()) - 1;
    int pos = 0;
    for (int g = 0; g < groupRow; ++g)
        pos += 1 + int(m_groups[g].children.size());
    return index.internalId() == 0 ? pos : pos + 1 + index.row();
}

// The reverse of listPosition(). For position 5 with groups of 3 and 2 children, the first group
// covers 0 to 3, the second starts at 4, and 5 - 4 - 1 = 0 is its first child. Positions outside
// the list give an invalid index.
QModelIndex ResultListModel::indexAtListPosition(int position) const
{
    if (position < 0)
        return {};
    if (m_groups.isEmpty())
        return position < m_topIds.size() ? index(position, 0) : QModelIndex();
    int pos = 0;
    for (int g = 0; g < m_groups.size(); ++g) {
        if (position == pos)
            return index(g, 0);
        const int n = int(m_groups[g].children.size());
        if (position <= pos + n)
            return index(position - pos - 1, 0, index(g, 0));
        pos += 1 + n;
    }
    return {};
}

// The first column ignores its configured kind: it shows the artist on top-level lines and the
// title on child lines. Other columns show the same kind at both levels, and a column past the end
// gives 0.
int ResultListModel::effectiveKind(int column, LineLevel level) const
{
    if (column == 0)
        return level == LineLevel::Child ? KindTitle : KindArtist;
    return column < m_columns.size() ? m_columns[column].kind : 0;
}

// Text of a row without regard to its line. The position is the one in the passed row, so a cached
// row does not serve for it; lineText() handles that case.
QString ResultListModel::textOf(const ListRow &r, int kind) const
{
    if (kind == KindPosition)
        return QString::number(r.position);
    if (kind == KindDriveLetter && !m_media)
        return QStringLiteral("?");
    return kolvane::cellText(r, kind, m_media ? m_media->volumes() : MountedVolumes());
}

// Value to sort by for rows read in full. Drive letters depend on the volumes mounted now, so
// their displayed text is the key; the other kinds get by with an empty volume list.
QVariant ResultListModel::sortValue(const ListRow &r, int kind) const
{
    if (kind == KindPosition)
        return r.position;
    if (kind == KindDriveLetter)
        return textOf(r, kind);
    return kolvane::cellSortKey(r, kind, MountedVolumes());
}

// The cell's own text, empty if the row cannot be read. Substitutes for missing texts are not
// included; data() asks standIn() for those first.
QString ResultListModel::cellText(const QModelIndex &idx, int column) const
{
    if (isGroup(idx))
        return column == 0 ? m_groups[idx.row()].caption : QString();
    const QList<qint32> *list = listOf(idx);
    if (!list)
        return {};
    const ListRow *r = record(*list, idx.row());
    return r ? lineText(idx, *r, effectiveKind(column, idx.internalId() != 0 ? LineLevel::Child : LineLevel::Top))
             : QString();
}

QString ResultListModel::lineText(const QModelIndex &idx, const ListRow &r, int kind) const
{
    // The position belongs to the line, not to the row (a row may be a member twice).
    if (kind == KindPosition)
        return QString::number(entry(idx).position);
    return textOf(r, kind);
}

// Gives the text to show, in placeholder colour, where a caption or title is empty, or nothing if
// the cell has its own text. data() uses it for both text and colour, so the two always agree.
std::optional<QString> ResultListModel::standIn(const QModelIndex &idx) const
{
    if (isGroup(idx)) {
        if (idx.column() == 0 && m_groups[idx.row()].caption.isEmpty() && !m_emptyGroupText.isEmpty())
            return m_emptyGroupText;
        return std::nullopt;
    }
    const LineLevel level = idx.internalId() != 0 ? LineLevel::Child : LineLevel::Top;
    if (effectiveKind(idx.column(), level) != KindTitle)
        return std::nullopt;
    const QList<qint32> *list = listOf(idx);
    const ListRow *r = list ? record(*list, idx.row()) : nullptr;
    if (!r || !textOf(*r, KindTitle).isEmpty())
        return std::nullopt;
    // A file without a title goes by its file name.
    const QString name = r->path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

// Searches without regard to case from the given list position downwards and returns the position
// of the first hit, or -1. It does not wrap around and covers only children already loaded.
// Columns the callback rejects are not looked at. The rows pass through the cache, so a long
// search can replace much of its content.
int ResultListModel::findText(const QString &text, int from, const std::function<bool(int)> &visibleColumn) const
{
    const QString needle = text.toUpper();
    const int total = itemCount();
    const int columns = int(m_columns.size());
    for (int pos = std::max(from, 0); pos < total; ++pos) {
        const QModelIndex idx = indexAtListPosition(pos);
        for (int c = 0; c < columns; ++c) {
            if (visibleColumn(c) && cellText(idx, c).toUpper().contains(needle))
                return pos;
        }
    }
    return -1;
}

// Sorts the ids in place and reports for each old line its new one, which sort() needs to move
// extras and persistent indexes along. There are three ways to the order: the archive returns it,
// one column is read for all lines, or full rows are read. WholeStatement may be passed only while
// a top-level statement is remembered, as it is used without a check. Lines with equal keys keep
// their order in the last two ways.
void ResultListModel::sortIds(QList<qint32> &ids, int column, Qt::SortOrder order, LineLevel level, SortSource source,
                              QList<int> &newPositionOfOld, const QList<EntryExtra> *extras)
{
    const int kind = effectiveKind(column, level);
    const ColumnSpec *spec = columnSpec(kind);
    // The first column does not show its configured kind, so its configured sort type does not
    // apply either; artist and title are text.
    const SortType type = (column == 0 || !spec) ? SortType::Text : m_columns[column].sortType;
    const qsizetype n = ids.size();
    std::vector<SortKey> keys(static_cast<size_t>(n));

    const bool indexed = kind == KindArtist || kind == KindAlbum || kind == KindGenre;
    if (level == LineLevel::Top && source == SortSource::WholeStatement && indexed
        && !m_topStatement->unorderedSql.isEmpty()) {
        // The archive keeps these columns' upper-cased sort keys in an index: it returns the rows in order.
        const QString column = sortkeys::keyColumnOf(QString::fromLatin1(spec->archiveColumn));
        // A copy is changed, so the remembered statement keeps its form for the next sort.
        ListQuery ordered = *m_topStatement;
        ordered.sql = QStringLiteral("%1 order by %2%3")
                          .arg(ordered.unorderedSql, column,
                               order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString());
        const QList<qint32> sortedIds = m_source->selectIds(ordered);
        // The first line of each row (as line + 1), and for a row listed twice its next line.
        QHash<qint32, int> oldPosition;
        oldPosition.reserve(n);
        std::vector<int> nextLine; // allocated at the first row listed twice
        for (qsizetype i = n - 1; i >= 0; --i) {
            int &first = oldPosition[ids[i]];
            if (first) {
                if (nextLine.empty())
                    nextLine.assign(size_t(n), -1);
                nextLine[size_t(i)] = first - 1;
            }
            first = int(i) + 1;
        }
        std::vector<bool> placed(static_cast<size_t>(n), false);
        QList<qint32> result;
        result.reserve(n);
        newPositionOfOld.resize(n);
        for (qint32 id : sortedIds) {
            for (int p = oldPosition.value(id) - 1; p >= 0; p = nextLine.empty() ? -1 : nextLine[size_t(p)]) {
                if (placed[size_t(p)])
                    break; // the select returned the row twice
                placed[size_t(p)] = true;
                newPositionOfOld[p] = int(result.size());
                result.append(id);
            }
        }
        // Without this step, lines the select did not return would vanish from the list and leave
        // gaps in the position map.
        for (qsizetype i = 0; i < n; ++i) {
            if (!placed[size_t(i)]) { // rows deleted meanwhile keep their place at the end
                newPositionOfOld[i] = int(result.size());
                result.append(ids[i]);
            }
        }
        ids = std::move(result);
        return;
    }

    if (kind == KindPosition && extras && extras->size() == n) {
        // Positions belong to the lines.
        for (qsizetype i = 0; i < n; ++i)
            keys[size_t(i)].number = (*extras)[i].position;
    } else if (level == LineLevel::Top && spec && (spec->archiveColumn || kind == KindDriveLetter)) {
        // Large lists: read only the sorted column of every row.
        const QString column = QString::fromLatin1(spec->archiveColumn ? spec->archiveColumn : "dDriveSerialNumber");
        ListQuery unordered;
        // The statement can be run again for the one column, which spares passing on a long list
        // of ids. Its order is irrelevant because values are matched by id below, so the form
        // without sorting is preferred.
        if (source == SortSource::WholeStatement) {
            unordered = *m_topStatement;
            if (!unordered.unorderedSql.isEmpty())
                unordered.sql = unordered.unorderedSql;
        }
        const IdValues values = source == SortSource::WholeStatement ? m_source->columnOf(unordered, column)
                                                                     : m_source->columnOfIds(ids, column);
        qint32 maxId = 0;
        for (qint32 id : ids)
            maxId = std::max(maxId, id);
        // Line of every id in the list (a plain vector when the ids are dense enough), and for a
        // row listed twice its next line.
        std::vector<int> dense;
        QHash<qint32, int> sparse;
        std::vector<int> nextLine;
        // With 1000 lines, ids up to 5024 use the vector; beyond that a few high ids would make it
        // mostly empty, and the hash takes over.
        const bool useDense = maxId >= 0 && qint64(maxId) <= 4 * qint64(n) + 1024;
        if (useDense)
            dense.assign(size_t(maxId) + 1, -1);
        // Builds the same chains as above: backwards, so that the lookup gives a row's first line
        // and nextLine the following ones.
        for (qsizetype i = n - 1; i >= 0; --i) {
            const qint32 id = ids[i];
            int previous = -1;
            if (useDense) {
                if (id < 0)
                    continue;
                previous = dense[size_t(id)];
                dense[size_t(id)] = int(i);
            } else {
                int &first = sparse[id]; // line + 1; 0 when not seen yet
                previous = first - 1;
                first = int(i) + 1;
            }
            if (previous >= 0) {
                if (nextLine.empty())
                    nextLine.assign(size_t(n), -1);
                nextLine[size_t(i)] = previous;
            }
        }
        for (qsizetype j = 0; j < values.ids.size(); ++j) {
            const qint32 id = values.ids[j];
            int pos = -1;
            if (useDense)
                pos = (id >= 0 && id <= maxId) ? dense[size_t(id)] : -1;
            else
                pos = sparse.value(id) - 1;
            // A statement run again can return rows that are not in the list, for example removed
            // ones; they have no line.
            if (pos < 0)
                continue;
            SortKey key;
            // The column holds disk ids, which say nothing about the order of the letters, so each
            // is translated through the volumes mounted now. Without media information all keys
            // are empty and the order stays as it is.
            if (kind == KindDriveLetter) {
                const QString diskId = values.values[j].toString();
                key.text = m_media ? driveLetterText(m_media->volumes(), QString(), diskId).toUpper() : QString();
            } else {
                key = keyOf(values.values[j], type);
            }
            // One value serves all lines of the row.
            for (; pos >= 0; pos = nextLine.empty() ? -1 : nextLine[size_t(pos)])
                keys[size_t(pos)] = key;
        }
    } else {
        // Child lists and kinds without an archive column of their own need the full rows. They
        // are read directly rather than through record(), so sorting does not push displayed rows
        // out of the cache.
        const QList<ListRow> rows = m_source->readRows(ids);
        QHash<qint32, SortKey> keyOfRow;
        for (const ListRow &r : rows)
            keyOfRow.insert(r.id, keyOf(sortValue(r, kind), type));
        for (qsizetype i = 0; i < n; ++i)
            keys[size_t(i)] = keyOfRow.value(ids[i]);
    }

    std::vector<int> perm(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        perm[size_t(i)] = int(i);
    const bool descending = order == Qt::DescendingOrder;
    const bool textual = type == SortType::Text;
    // For descending order the operands are swapped instead of the result being negated or
    // reversed. Equal keys then still compare as not less, which the sort requires, and keep their
    // previous order in both directions.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        const SortKey &ka = keys[size_t(a)];
        const SortKey &kb = keys[size_t(b)];
        if (textual)
            return descending ? kb.text < ka.text : ka.text < kb.text;
        return descending ? kb.number < ka.number : ka.number < kb.number;
    });
    QList<qint32> sorted;
    sorted.reserve(n);
    newPositionOfOld.resize(n);
    // perm gives the old line for each new one; the reported map is its inverse. Keys C, A, B give
    // perm 1, 2, 0 and the map 2, 0, 1: the first line moves to the end.
    for (qsizetype i = 0; i < n; ++i) {
        sorted.append(ids[perm[size_t(i)]]);
        newPositionOfOld[perm[size_t(i)]] = int(i);
    }
    ids = std::move(sorted);
}

// Sorts plain lines, or the groups and the children within each of them, and moves the persistent
// indexes along so that selection and current line stay on the same entries.
void ResultListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        return;
    // Emitted before the persistent indexes are listed, because receivers may create some in
    // answer to it; those have to be mapped too.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList to = persistent;
    QList<int> topMap;
    QList<QList<int>> childMaps(m_groups.size());

    if (m_groups.isEmpty()) {
        // Extras must follow their lines, or positions, group numbers and check marks would end up
        // on other rows. They go to sortIds() as well, for sorting by position.
        const bool entries = m_topExtras.size() == m_topIds.size() && !m_topExtras.isEmpty();
        sortIds(m_topIds, column, order, LineLevel::Top,
                m_topStatement.has_value() ? SortSource::WholeStatement : SortSource::ReadRows, topMap,
                entries ? &m_topExtras : nullptr);
        if (entries) {
            QList<EntryExtra> sortedExtras(m_topExtras.size());
            for (qsizetype i = 0; i < m_topExtras.size(); ++i)
                sortedExtras[topMap[i]] = m_topExtras[i];
            m_topExtras = std::move(sortedExtras);
        }
    } else {
        // Group nodes carry only their caption; they move when the first column is sorted.
        if (column == 0) {
            std::vector<int> perm(size_t(m_groups.size()));
            for (size_t i = 0; i < perm.size(); ++i)
                perm[i] = int(i);
            // The keys are taken before the groups are moved out of the list, and computed once
            // instead of in each comparison.
            std::vector<QString> keys(perm.size());
            for (size_t i = 0; i < perm.size(); ++i)
                keys[i] = m_groups[int(i)].caption.toUpper();
            const bool descending = order == Qt::DescendingOrder;
            std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
                return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
            });
            QList<Group> sortedGroups;
            topMap.resize(m_groups.size());
            for (size_t i = 0; i < perm.size(); ++i) {
                sortedGroups.append(std::move(m_groups[perm[i]]));
                topMap[perm[i]] = int(i);
            }
            m_groups = std::move(sortedGroups);
        }
        // Runs after the groups have been reordered, so childMaps is numbered by the new group
        // rows. Lists of one child or none are left alone, and their map stays empty.
        for (int g = 0; g < m_groups.size(); ++g) {
            if (m_groups[g].children.size() > 1)
                sortIds(m_groups[g].children, column, order, LineLevel::Child, SortSource::ReadRows, childMaps[g]);
        }
    }

    for (qsizetype i = 0; i < persistent.size(); ++i) {
        const QModelIndex &from = persistent[i];
        if (!from.isValid())
            continue;
        if (from.internalId() == 0) {
            // An empty map means that nothing moved at this level, as with groups when another
            // column than the first is sorted.
            const int row = topMap.isEmpty() ? from.row() : topMap.value(from.row(), from.row());
            to[i] = index(row, from.column());
        } else {
            // Children keep their group's old number in the index: find the group's new row.
            const int oldGroup = int(from.internalId()) - 1;
            const int newGroup = topMap.isEmpty() ? oldGroup : topMap.value(oldGroup, oldGroup);
            // The map is looked up by the group's new row and then by the child's old one. If old
            // group 2 moved to row 0, a child index with internal id 3 uses childMaps[0] and gets
            // internal id 1.
            const QList<int> &map = childMaps.value(newGroup);
            const int row = map.isEmpty() ? from.row() : map.value(from.row(), from.row());
            to[i] = index(row, from.column(), index(newGroup, 0));
        }
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Builds indexes only for cells that exist. The group's number goes into a child's internal id, so
// no pointer to a node is needed.
QModelIndex ResultListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= m_columns.size())
        return {};
    if (!parent.isValid()) {
        const qsizetype n = m_groups.isEmpty() ? m_topIds.size() : m_groups.size();
        return row < n ? createIndex(row, column, quintptr(0)) : QModelIndex();
    }
    if (!isGroup(parent) || row >= m_groups[parent.row()].children.size())
        return {};
    return createIndex(row, column, groupTag(parent.row()));
}

// A child's internal id less 1 is its group's row. The parent is always given in column 0, the
// only column under which rowCount() reports children.
QModelIndex ResultListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

// For a group this is the number of children held now, so 0 until it is loaded.
int ResultListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.isEmpty() ? m_topIds.size() : m_groups.size());
    if (parent.column() != 0 || !isGroup(parent))
        return 0;
    return int(m_groups[parent.row()].children.size());
}

int ResultListModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

// Says yes even for a group that is not loaded or turned out empty, unlike rowCount(), so that it
// can be expanded and its children fetched.
bool ResultListModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    // A group node always shows an expand button.
    return parent.column() == 0 && isGroup(parent);
}

bool ResultListModel::canFetchMore(const QModelIndex &parent) const
{
    return isGroup(parent) && !m_groups[parent.row()].loaded;
}

// The view may pass any cell of the group's row, while children belong under column 0; inserting
// them under another column would not match parent().
void ResultListModel::fetchMore(const QModelIndex &parent)
{
    loadChildren(parent.sibling(parent.row(), 0));
}

// Answers the view's questions about one cell. Several roles go through record(), so the first
// question about a line can trigger reading a whole batch.
QVariant ResultListModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (const std::optional<QString> text = standIn(idx))
            return *text;
        return cellText(idx, idx.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(m_columns[idx.column()].alignment | Qt::AlignVCenter));
    case Qt::CheckStateRole:
        // Only the first cell of a plain top-level line has a check box; an empty answer means
        // none is drawn.
        if (!m_checkable || idx.column() != 0 || idx.parent().isValid() || isGroup(idx))
            return {};
        return isChecked(idx.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole: {
        // Colouring by group number takes precedence over colouring by availability and needs no
        // row to be read. It works only for top-level lines with extras.
        if (m_groupColouring && !isGroup(idx) && !idx.parent().isValid() && idx.row() < m_topExtras.size())
            return m_topExtras[idx.row()].group % 2 == 0 ? evenGroupColour() : QColor(Qt::white);
        // Without media information nothing is known about availability, so the background is left
        // to the view.
        if (isGroup(idx) || !m_media)
            return {};
        const QList<qint32> *list = listOf(idx);
        const ListRow *r = list ? record(*list, idx.row()) : nullptr;
        if (!r)
            return {};
        return m_media->isAvailable(r->path, r->diskId) ? availableColour() : unavailableColour();
    }
    case Qt::ForegroundRole:
        if (standIn(idx))
            return placeholderTextColour();
        // Rows have light backgrounds of their own: keep their text dark under any theme.
        return isGroup(idx) ? QVariant() : QVariant(QColor(Qt::black));
    case Qt::DecorationRole: {
        if (idx.column() != 0 || isGroup(idx))
            return {};
        const QList<qint32> *list = listOf(idx);
        const ListRow *r = list ? record(*list, idx.row()) : nullptr;
        if (!r)
            return {};
        switch (r->driveTypeNo) {
        case 2:
            return themeIcon(ThemeIcon::RemovableDrive);
        case 4:
            return themeIcon(ThemeIcon::NetworkShare);
        case 5:
            return themeIcon(ThemeIcon::OpticalDrive);
        default:
            return themeIcon(ThemeIcon::FixedDrive);
        }
    }
    default:
        return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(m_columns[section].alignment | Qt::AlignVCenter));
    return {};
}

// Lines themselves do not accept drops; only the empty index does. A dragged line can thus land
// between others or at the end, but never on one, in keeping with canDropMimeData().
Qt::ItemFlags ResultListModel::flags(const QModelIndex &idx) const
{
    if (!idx.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (m_checkable && idx.column() == 0 && !idx.parent().isValid() && !isGroup(idx))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ResultListModel::isChecked(int topLevelRow) const
{
    return topLevelRow >= 0 && topLevelRow < m_topExtras.size() && m_topExtras[topLevelRow].checked;
}

void ResultListModel::setChecked(int topLevelRow, bool checked)
{
    if (topLevelRow < 0 || topLevelRow >= m_topIds.size())
        return;
    // A plain list has no extras until a line is first checked. From then on there is one for each
    // line, and sort() carries the marks along.
    m_topExtras.resize(m_topIds.size());
    m_topExtras[topLevelRow].checked = checked;
    const QModelIndex i = index(topLevelRow, 0);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Check marks are the only thing that can be edited. Any state other than fully checked is stored
// as unchecked.
bool ResultListModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !m_checkable || idx.parent().isValid() || isGroup(idx))
        return false;
    setChecked(idx.row(), value.toInt() == Qt::Checked);
    return true;
}

// The format for moving lines is offered only while moving within the list is switched on.
QStringList ResultListModel::mimeTypes() const
{
    if (m_internalMove)
        return {QStringLiteral("text/uri-list"), linesMimeType()};
    return {QStringLiteral("text/uri-list")};
}

// Packs the dragged line numbers for a move within this list. Without a result, Qt starts no drag.
QMimeData *ResultListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_internalMove || !m_groups.isEmpty())
        return nullptr;
    QList<int> lines;
    for (const QModelIndex &i : indexes) {
        if (i.isValid() && !i.parent().isValid() && i.row() < m_topIds.size())
            lines.append(i.row());
    }
    // A selected line comes with one index per column; sorting and removing duplicates leaves each
    // line once, in ascending order.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.isEmpty())
        return nullptr;
    // The lines belong to this list only: the model's address tells it from any other list's.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint64(quintptr(this)) << lines;
    auto *mime = new QMimeData;
    mime->setData(linesMimeType(), bytes);
    return mime;
}

namespace {
// The lines a drag of this model carries, or none.
QList<int> linesOf(const QMimeData *data, const void *model)
{
    if (!data || !data->hasFormat(ResultListModel::linesMimeType()))
        return {};
    QDataStream in(data->data(ResultListModel::linesMimeType()));
    quint64 owner = 0;
    QList<int> lines;
    in >> owner >> lines;
    if (in.status() != QDataStream::Ok || owner != quint64(quintptr(model)))
        return {};
    return lines;
}
} // namespace

bool ResultListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent) const
{
    return m_internalMove && m_groups.isEmpty() && !parent.isValid() && !linesOf(data, this).isEmpty();
}

// Announces the move through linesDropped() and changes nothing itself; the receiver has to
// reorder the lines. The target row counts in the list as it is before the dragged lines are taken
// out.
bool ResultListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    QList<int> lines = linesOf(data, this);
    const int count = rowCount();
    // The list may have become shorter since the drag began, so numbers past its present end are
    // dropped.
    lines.removeIf([count](int line) { return line < 0 || line >= count; });
    if (lines.isEmpty())
        return false;
    // Qt passes -1 as the row when the drop hits no particular place; that, like a row past the
    // end, means behind the last line.
    emit linesDropped(lines, row < 0 || row > count ? count : row);
    return true;
}

} // namespace kolvane::gui
