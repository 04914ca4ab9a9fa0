#pragma once

#include "searchcriterion.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace kolvane {

// One remembered search: the whole contents of a search form.
struct SearchHistoryEntry {
    bool used = false;      // the slot holds a search
    bool advanced = false;  // the advanced form (rows) or the simple form (simple)
    SearchGrid rows;        // the five grid rows of an advanced search
    SearchCriterion simple; // the simple form's criterion; its combine text stays empty
    QString description;    // the text of the history menu

    bool operator==(const SearchHistoryEntry &) const = default;
};

// Sizes of the texts an entry keeps. A text is stored as UTF-8 of at most this many bytes, cut
// at a character boundary (for plain ASCII: at most this many characters).
inline constexpr int kHistoryFieldChars = 16;
inline constexpr int kHistoryConditionChars = 10;
inline constexpr int kHistoryValueChars = 40;
inline constexpr int kHistoryCombineChars = 6;
inline constexpr int kHistoryDescriptionChars = 100;

// `text` cut to what a stored short text of `maxBytes` holds: the longest run of whole
// characters from the start whose UTF-8 form takes at most maxBytes bytes; a NUL ends the text.
QString cutToShortText(const QString &text, int maxBytes);

// A criterion with each text cut to its stored size. A condition is cut like the other texts,
// except that the conditions of the search forms are kept whole ("Exact match" has eleven
// characters, one more than the stored size; the stored form reads back as the whole word).
SearchCriterion cutCriterion(const SearchCriterion &criterion);

// The entry of a simple search: used, not advanced, the criterion (field caption, condition and
// value, cut to their sizes) and the description "<caption> <condition> '<value>'", built in
// steps that cut the text so far to 17 (caption and blank), 27 (condition), 28 (blank),
// 29 (quote), 69 (value) and 70 (quote) characters.
SearchHistoryEntry makeSimpleHistoryEntry(const QString &caption, const QString &condition, const QString &value);

// The entry of an advanced search: used, advanced, the five rows copied (cut to their sizes)
// and the readable statement, cut to 100 characters, as its description.
SearchHistoryEntry makeAdvancedHistoryEntry(const SearchGrid &rows, const QString &readableStatement);

// The last five searches, shared by every search window. Slot 0 is the oldest, slot 4 the
// newest. The stored form is one binary value of 2795 bytes: five slots of 559 bytes.
class SearchHistory
{
public:
    static constexpr int kSlots = 5;
    static constexpr int kCriterionBytes = 76;
    static constexpr int kSlotBytes = 559;
    static constexpr int kStoredBytes = kSlots * kSlotBytes; // 2795

    const SearchHistoryEntry &slot(int index) const { return m_slots.at(size_t(index)); }
    // Whether the slot (0..4) holds a search; false for an index outside the slots.
    bool isUsed(int index) const;

    // Empties all five slots.
    void clear();

    // Adds a search: slots 1..4 move down to 0..3 (the oldest entry is lost) and the
    // entry goes into slot 4. The same search added twice gives two entries. Texts are cut to
    // their stored sizes and the entry is marked used.
    void add(const SearchHistoryEntry &entry);

    // One line of the search button's history menu: the slot it restores and its text.
    struct MenuEntry {
        int slot;
        QString text;
    };
    // The used slots from the oldest to the newest, each with its description; empty when no
    // search has been made.
    QList<MenuEntry> menuEntries() const;

    // The stored form: always 2795 bytes. Unused slots, unused criteria and the bytes after each
    // text are zero.
    QByteArray toBytes() const;
    // Reads a stored value: the slots are cleared, then filled from at most 2795 bytes of
    // `bytes` (a shorter value fills the slots it reaches; the rest stay empty).
    static SearchHistory fromBytes(const QByteArray &bytes);

    bool operator==(const SearchHistory &) const = default;

private:
    std::array<SearchHistoryEntry, kSlots> m_slots;
};

} // namespace kolvane
