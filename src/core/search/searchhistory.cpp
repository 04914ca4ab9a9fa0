/*
 * Builds history entries from finished searches, keeps them in a fixed row of slots and converts
 * the slots to and from one flat block of bytes. An entry comes from one of the two make
 * functions, passes through add(), which moves the older ones down, and is written by toBytes().
 * Texts are cut when an entry is made, when it is added, and again on writing and reading, so none
 * can run into the next field of the layout. fromBytes() works on a zeroed block of full length,
 * so short input cannot make it read past the end.
 */
#include "searchhistory.h"

#include <QStringList>

#include <algorithm>

namespace kolvane {

namespace {

// Conditions that a search form offers; an entry keeps them whole.
const QStringList &formConditions()
{
    static const QStringList conditions{QStringLiteral("Contains"), QStringLiteral("Exact match"), QStringLiteral("="),
                                        QStringLiteral(">"),        QStringLiteral("<"),           QStringLiteral("<>"),
                                        QStringLiteral("<="),       QStringLiteral(">=")};
    return conditions;
}

QString cutCondition(const QString &condition)
{
    if (formConditions().contains(condition))
        return condition;
    return cutToShortText(condition, kHistoryConditionChars);
}

// A stored condition that is a form condition cut to the stored size reads back whole.
QString restoreCondition(const QString &stored)
{
    // Of the form conditions only "Exact match" is longer than ten characters, so "Exact matc" is
    // the one stored text that changes here.
    if (stored.size() == kHistoryConditionChars) {
        for (const QString &c : formConditions()) {
            if (c.size() > kHistoryConditionChars && c.startsWith(stored))
                return c;
        }
    }
    return stored;
}

void putShortText(char *at, const QString &text, int maxBytes)
{
    const QByteArray bytes = cutToShortText(text, maxBytes).toUtf8();
    // One length byte, then the text without a terminator; a byte is enough because the largest
    // limit in use is 100. The bytes behind the text are not touched, so the caller must supply
    // zeroed memory.
    at[0] = char(quint8(bytes.size()));
    std::copy(bytes.cbegin(), bytes.cend(), at + 1);
}

QString getShortText(const char *at, int maxBytes)
{
    // A length byte of 200 in a field of 16 is held to 16, which keeps the read inside the field.
    // The second cut is needed because an invalid byte decodes to a replacement character of three
    // bytes: sixteen of them would give 48 bytes and are cut to five characters.
    const int length = std::min<int>(quint8(at[0]), maxBytes);
    return cutToShortText(QString::fromUtf8(at + 1, length), maxBytes);
}

// Offsets inside a criterion and inside a slot.
constexpr int kFieldOffset = 0, kConditionOffset = 17, kValueOffset = 28, kCombineOffset = 69;
// Each text takes a length byte plus its limit: 1 + 16 puts the condition at 17, 1 + 10 the value
// at 28, 1 + 40 the combine text at 69, and 1 + 6 ends the criterion at 76. A slot has two flag
// bytes, five rows up to 382, the simple criterion up to 458 and 101 bytes of description up to
// 559. Changing one size shifts all that follows, and values stored earlier would be misread.
constexpr int kRowsOffset = 2, kSimpleOffset = 382, kDescriptionOffset = 458;

void putCriterion(char *at, const SearchCriterion &c)
{
    putShortText(at + kFieldOffset, c.field, kHistoryFieldChars);
    putShortText(at + kConditionOffset, c.condition, kHistoryConditionChars);
    putShortText(at + kValueOffset, c.value, kHistoryValueChars);
    putShortText(at + kCombineOffset, c.combine, kHistoryCombineChars);
}

SearchCriterion getCriterion(const char *at)
{
    SearchCriterion c;
    c.field = getShortText(at + kFieldOffset, kHistoryFieldChars);
    c.condition = restoreCondition(getShortText(at + kConditionOffset, kHistoryConditionChars));
    c.value = getShortText(at + kValueOffset, kHistoryValueChars);
    c.combine = getShortText(at + kCombineOffset, kHistoryCombineChars);
    return c;
}

} // namespace

QString cutToShortText(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    // Adds up UTF-8 widths without encoding. With a limit of 4, "Motör" gives "Mot", because "ö"
    // takes two bytes and would make five. A surrogate pair is kept or dropped as a whole.
    while (end < text.size()) {
        const char32_t ch = text.at(end).unicode();
        if (ch == 0)
            break;
        qsizetype units = 1;
        int width;
        if (QChar::isHighSurrogate(ch) && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) {
            units = 2;
            width = 4;
        } else if (ch < 0x80) {
            width = 1;
        } else if (ch < 0x800) {
            width = 2;
        } else {
            width = 3; // also a lone surrogate, which UTF-8 writes as one 3-byte replacement
        }
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        end += units;
    }
    return text.left(end);
}

SearchCriterion cutCriterion(const SearchCriterion &criterion)
{
    SearchCriterion c;
    c.field = cutToShortText(criterion.field, kHistoryFieldChars);
    c.condition = cutCondition(criterion.condition);
    c.value = cutToShortText(criterion.value, kHistoryValueChars);
    c.combine = cutToShortText(criterion.combine, kHistoryCombineChars);
    return c;
}

SearchHistoryEntry makeSimpleHistoryEntry(const QString &caption, const QString &condition, const QString &value)
{
    SearchHistoryEntry e;
    e.used = true;
    e.advanced = false;
    e.simple = cutCriterion(SearchCriterion{caption, condition, value, QString()});
    // Each limit applies to the whole text so far, not to the part just added. A short caption
    // therefore leaves more room for the value: after "Artist Contains '" (17 bytes) up to 52
    // bytes of it fit, while the criterion itself keeps 40.
    QString d = cutToShortText(caption + QLatin1Char(' '), 17);
    d = cutToShortText(d + condition, 27);
    d = cutToShortText(d + QLatin1Char(' '), 28);
    d = cutToShortText(d + QLatin1Char('\''), 29);
    d = cutToShortText(d + value, 69);
    d = cutToShortText(d + QLatin1Char('\''), 70);
    e.description = cutToShortText(d, kHistoryDescriptionChars);
    return e;
}

SearchHistoryEntry makeAdvancedHistoryEntry(const SearchGrid &rows, const QString &readableStatement)
{
    SearchHistoryEntry e;
    e.used = true;
    e.advanced = true;
    for (size_t i = 0; i < rows.size(); ++i)
        e.rows[i] = cutCriterion(rows[i]);
    e.description = cutToShortText(readableStatement, kHistoryDescriptionChars);
    return e;
}

bool SearchHistory::isUsed(int index) const
{
    return index >= 0 && index < kSlots && m_slots[size_t(index)].used;
}

void SearchHistory::clear()
{
    m_slots.fill(SearchHistoryEntry());
}

void SearchHistory::add(const SearchHistoryEntry &entry)
{
    // Must run upwards, so that each slot is read before it is overwritten; downwards, the newest
    // entry would be copied into every slot.
    for (int i = 0; i + 1 < kSlots; ++i)
        m_slots[size_t(i)] = m_slots[size_t(i) + 1];
    SearchHistoryEntry &e = m_slots[kSlots - 1];
    e.used = true;
    e.advanced = entry.advanced;
    for (size_t i = 0; i < e.rows.size(); ++i)
        e.rows[i] = cutCriterion(entry.rows[i]);
    e.simple = cutCriterion(entry.simple);
    e.description = cutToShortText(entry.description, kHistoryDescriptionChars);
}

QList<SearchHistory::MenuEntry> SearchHistory::menuEntries() const
{
    QList<MenuEntry> entries;
    // The slot index goes along with the text because unused slots are skipped: after a single
    // search the first menu line belongs to slot 4.
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[size_t(i)].used)
            entries.append(MenuEntry{i, m_slots[size_t(i)].description});
    }
    return entries;
}

QByteArray SearchHistory::toBytes() const
{
    QByteArray bytes(kStoredBytes, '\0');
    for (int i = 0; i < kSlots; ++i) {
        const SearchHistoryEntry &e = m_slots[size_t(i)];
        if (!e.used)
            continue; // an unused slot is all zero
        char *slot = bytes.data() + i * kSlotBytes;
        slot[0] = 1;
        slot[1] = e.advanced ? 1 : 0;
        for (int r = 0; r < kSearchGridRows; ++r)
            putCriterion(slot + kRowsOffset + r * kCriterionBytes, e.rows[size_t(r)]);
        putCriterion(slot + kSimpleOffset, e.simple);
        putShortText(slot + kDescriptionOffset, e.description, kHistoryDescriptionChars);
    }
    return bytes;
}

SearchHistory SearchHistory::fromBytes(const QByteArray &stored)
{
    QByteArray bytes(kStoredBytes, '\0');
    // Where the input ends early the block stays zero, so a slot cut off in the middle reads its
    // missing texts as empty.
    std::copy_n(stored.cbegin(), std::min<qsizetype>(stored.size(), kStoredBytes), bytes.begin());
    SearchHistory history;
    for (int i = 0; i < kSlots; ++i) {
        const char *slot = bytes.constData() + i * kSlotBytes;
        SearchHistoryEntry &e = history.m_slots[size_t(i)];
        e.used = slot[0] != 0;
        if (!e.used)
            continue;
        e.advanced = slot[1] != 0;
        for (int r = 0; r < kSearchGridRows; ++r)
            e.rows[size_t(r)] = getCriterion(slot + kRowsOffset + r * kCriterionBytes);
        e.simple = getCriterion(slot + kSimpleOffset);
        e.description = getShortText(slot + kDescriptionOffset, kHistoryDescriptionChars);
    }
    return history;
}

} // namespace kolvane
