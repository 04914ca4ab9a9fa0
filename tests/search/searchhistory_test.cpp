#include "search/searchhistory.h"

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

SearchHistoryEntry simpleEntry(const QString &value)
{
    return makeSimpleHistoryEntry(QStringLiteral("Artist"), QStringLiteral("Contains"), value);
}

SearchHistoryEntry advancedEntry()
{
    SearchGrid rows;
    rows[0] = {QStringLiteral("Year"), QStringLiteral(">"), QStringLiteral("1990"), QStringLiteral("AND")};
    rows[1] = {QStringLiteral("Genre"), QStringLiteral("Exact match"), QStringLiteral("ROCK"),
               QStringLiteral("IGNORE")};
    return makeAdvancedHistoryEntry(rows, QStringLiteral("(Year > 1990) AND (Genre Exact match 'ROCK')"));
}

// A short text as stored: length byte, the bytes, zeros up to the full size.
void expectShortText(const QByteArray &bytes, int offset, const QByteArray &text, int size)
{
    SCOPED_TRACE(offset);
    ASSERT_LE(offset + size, bytes.size());
    EXPECT_EQ(quint8(bytes.at(offset)), text.size());
    EXPECT_EQ(bytes.mid(offset + 1, text.size()), text);
    EXPECT_EQ(bytes.mid(offset + 1 + text.size(), size - 1 - text.size()), QByteArray(size - 1 - text.size(), '\0'));
}

} // namespace

TEST(SearchHistory, StoredLayoutIsByteExact)
{
    SearchHistory h;
    h.add(simpleEntry(QStringLiteral("BEAT")));
    h.add(advancedEntry());
    const QByteArray bytes = h.toBytes();
    ASSERT_EQ(bytes.size(), 2795);

    // Slots 0..2 unused: all zero. Slot 3 simple, slot 4 advanced.
    EXPECT_EQ(bytes.left(3 * 559), QByteArray(3 * 559, '\0'));
    const QByteArray s3 = bytes.mid(3 * 559, 559);
    EXPECT_EQ(s3.at(0), 1);
    EXPECT_EQ(s3.at(1), 0);
    EXPECT_EQ(s3.mid(2, 5 * 76), QByteArray(5 * 76, '\0')); // unused grid rows
    expectShortText(s3, 382, "Artist", 17);
    expectShortText(s3, 382 + 17, "Contains", 11);
    expectShortText(s3, 382 + 28, "BEAT", 41);
    expectShortText(s3, 382 + 69, "", 7);
    expectShortText(s3, 458, "Artist Contains 'BEAT'", 101);

    const QByteArray s4 = bytes.mid(4 * 559, 559);
    EXPECT_EQ(s4.at(0), 1);
    EXPECT_EQ(s4.at(1), 1);
    expectShortText(s4, 2, "Year", 17);
    expectShortText(s4, 2 + 17, ">", 11);
    expectShortText(s4, 2 + 28, "1990", 41);
    expectShortText(s4, 2 + 69, "AND", 7);
    expectShortText(s4, 2 + 76, "Genre", 17);
    expectShortText(s4, 2 + 76 + 17, "Exact matc", 11); // ten characters fit
    expectShortText(s4, 2 + 76 + 69, "IGNORE", 7);
    EXPECT_EQ(s4.mid(2 + 2 * 76, 3 * 76 + 76), QByteArray(4 * 76, '\0')); // rows 3-5, simple
    expectShortText(s4, 458, "(Year > 1990) AND (Genre Exact match 'ROCK')", 101);
}

TEST(SearchHistory, ValueReadBackUnchangedSlotForSlot)
{
    SearchHistory h;
    h.add(simpleEntry(QStringLiteral("O'BRIEN \\ 100% _x_")));
    h.add(advancedEntry());
    h.add(makeSimpleHistoryEntry(QStringLiteral("Date Added"), QStringLiteral(">="), QStringLiteral("2024-01-05")));
    h.add(simpleEntry(QStringLiteral("ÄÖÜ Ωμέγα 東京 🎵")));
    h.add(makeSimpleHistoryEntry(QStringLiteral("Title"), QStringLiteral("Exact match"), QStringLiteral("X")));

    const QByteArray bytes = h.toBytes();
    const SearchHistory back = SearchHistory::fromBytes(bytes);
    EXPECT_EQ(back, h);
    EXPECT_EQ(back.toBytes(), bytes);
    // "Exact match" does not fit the stored size but comes back whole, so a restored entry
    // still names a condition of the form.
    EXPECT_EQ(back.slot(4).simple.condition, QStringLiteral("Exact match"));
    EXPECT_EQ(back.slot(1).rows[1].condition, QStringLiteral("Exact match"));
    EXPECT_EQ(back.slot(0).simple.value, QStringLiteral("O'BRIEN \\ 100% _x_"));
}

TEST(SearchHistory, SixthSearchPushesOutTheFirstAndRepeatsAreKept)
{
    SearchHistory h;
    EXPECT_TRUE(h.menuEntries().isEmpty());
    for (int i = 1; i <= 6; ++i)
        h.add(simpleEntry(QString::number(i)));
    QStringList texts;
    for (const auto &m : h.menuEntries())
        texts << m.text;
    EXPECT_EQ(texts, (QStringList{"Artist Contains '2'", "Artist Contains '3'", "Artist Contains '4'",
                                  "Artist Contains '5'", "Artist Contains '6'"}));

    h.add(simpleEntry(QStringLiteral("6")));
    EXPECT_EQ(h.slot(3), h.slot(4));
    EXPECT_EQ(h.slot(0).simple.value, QStringLiteral("3"));

    SearchHistory two;
    two.add(simpleEntry(QStringLiteral("a")));
    two.add(simpleEntry(QStringLiteral("b")));
    const auto menu = two.menuEntries();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0].slot, 3); // oldest first
    EXPECT_EQ(menu[1].slot, 4);
    EXPECT_FALSE(two.isUsed(0));
    EXPECT_TRUE(two.isUsed(4));
    EXPECT_FALSE(two.isUsed(5));
}

TEST(SearchHistory, TextsAreCutToTheirStoredSizes)
{
    const QString longText(200, QLatin1Char('x'));
    const SearchCriterion cut = cutCriterion({longText, longText, longText, longText});
    EXPECT_EQ(cut.field.size(), 16);
    EXPECT_EQ(cut.condition.size(), 10);
    EXPECT_EQ(cut.value.size(), 40);
    EXPECT_EQ(cut.combine.size(), 6);

    struct Case {
        QString text;
        int maxBytes;
        QString expected;
    };
    const QString note = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // four UTF-8 bytes, two UTF-16 units
    const Case cases[] = {
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QString::fromUtf8("ÄÄÄ"), 5, QString::fromUtf8("ÄÄ")}, // never half a character
        {QString::fromUtf8("東京"), 5, QString::fromUtf8("東")},
        {QStringLiteral("a") + note, 4, QStringLiteral("a")}, // never half a pair
        {QStringLiteral("a") + note, 5, QStringLiteral("a") + note},
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), 40, QStringLiteral("ab")},
        {QString(), 10, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cutToShortText(c.text, c.maxBytes), c.expected) << c.text.toStdString();

    // A non-Latin value keeps as many whole characters as 40 bytes hold.
    SearchHistory h;
    h.add(simpleEntry(QString(30, QChar(0x0416)))); // Ж, two bytes each
    EXPECT_EQ(h.slot(4).simple.value, QString(20, QChar(0x0416)));
    EXPECT_EQ(SearchHistory::fromBytes(h.toBytes()), h);
}

TEST(SearchHistory, SimpleDescriptionIsBuiltInCutSteps)
{
    EXPECT_EQ(simpleEntry(QStringLiteral("THE BEATLES")).description, QStringLiteral("Artist Contains 'THE BEATLES'"));
    // The value fills the description up to 69 characters, then the closing quote.
    const SearchHistoryEntry e = simpleEntry(QString(100, QLatin1Char('v')));
    EXPECT_EQ(e.description, QStringLiteral("Artist Contains '") + QString(52, QLatin1Char('v')) + QLatin1Char('\''));
    EXPECT_EQ(e.description.size(), 70);
    EXPECT_EQ(e.simple.value, QString(40, QLatin1Char('v')));
    // A 16-character caption with "Exact match" is cut inside the condition (27 characters).
    EXPECT_EQ(makeSimpleHistoryEntry(QStringLiteral("Serialno (media)"), QStringLiteral("Exact match"),
                                     QStringLiteral("AB"))
                  .description,
              QStringLiteral("Serialno (media) Exact matc 'AB'"));
    // The advanced description is the readable statement cut to 100 characters.
    SearchGrid rows;
    EXPECT_EQ(makeAdvancedHistoryEntry(rows, QString(150, QLatin1Char('r'))).description.size(), 100);
}

TEST(SearchHistory, ShortDamagedOrOversizedValuesReadSafely)
{
    SearchHistory h;
    h.add(simpleEntry(QStringLiteral("first")));
    h.add(simpleEntry(QStringLiteral("second")));
    const QByteArray full = h.toBytes();

    // A value that ends inside slot 3 keeps slot 3 as far as it goes and leaves slot 4 empty.
    const SearchHistory cutShort = SearchHistory::fromBytes(full.left(4 * 559));
    EXPECT_TRUE(cutShort.isUsed(3));
    EXPECT_FALSE(cutShort.isUsed(4));
    EXPECT_TRUE(SearchHistory::fromBytes(QByteArray()).menuEntries().isEmpty());

    // Bytes beyond 2795 are ignored.
    EXPECT_EQ(SearchHistory::fromBytes(full + QByteArray(100, '\x01')), h);

    // Length bytes larger than their fields, invalid UTF-8: read within the field, no crash.
    QByteArray damaged(2795, '\xff');
    const SearchHistory d = SearchHistory::fromBytes(damaged);
    for (int i = 0; i < SearchHistory::kSlots; ++i) {
        EXPECT_TRUE(d.isUsed(i));
        EXPECT_LE(d.slot(i).simple.field.toUtf8().size(), 16);
        EXPECT_LE(d.slot(i).description.toUtf8().size(), 100);
    }
    EXPECT_EQ(d.toBytes().size(), 2795);
}
