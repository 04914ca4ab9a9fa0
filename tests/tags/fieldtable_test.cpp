/*
 * Holds the field table to what the tag classes really do. One template runs over four tag classes
 * and compares what each gives back with fieldsHeldBy() for its kind. It uses two sets of values
 * that differ from each other, so a value landing in the wrong field or a lost update shows. A
 * second test checks the lookups from field to table entry and from column name to field.
 */
#include "tags/apetag.h"
#include "tags/fieldtable.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/oggvorbisfile.h"

#include <gtest/gtest.h>

using namespace kolvane::tags;

namespace {

// Distinct values for every field; the genres are in the ID3v1 list and the years fit its four characters.
TagFields valuesOf(const char *suffix, const QString &genre, const QString &year, int track)
{
    TagFields f;
    for (const FieldInfo &info : fieldTable())
        f.setValue(info.field, info.captionText() + QLatin1String(suffix));
    // Set after the loop, so that these values win over the caption texts it puts in every field
    // of the table.
    f.genre = genre;
    f.year = year;
    f.track = track;
    return f;
}

const TagFields kOld = valuesOf(" old", QStringLiteral("Rock"), QStringLiteral("1999"), 7);
const TagFields kNew = valuesOf(" new", QStringLiteral("Jazz"), QStringLiteral("2001"), 9);

// For each field alone: setFields changes that field when the tag kind holds it and nothing else,
// and fields() gives every field the table says the kind holds (the others empty).
template <typename Tag>
void checkFieldsAsAWhole(int tagType)
{
    const FieldMask held = fieldsHeldBy(tagType);
    Tag whole;
    whole.setFields(kOld, FieldMask::all());
    // Kept as the reference for the second loop, where a field that was not changed must read as
    // it does here.
    const TagFields read = whole.fields();
    for (const FieldInfo &f : fieldTable()) {
        const QString expected = held.has(f.field) ? kOld.value(f.field) : TagFields().value(f.field);
        EXPECT_EQ(read.value(f.field).toStdString(), expected.toStdString()) << tagType << " " << f.column;
    }
    for (const FieldInfo &changed : fieldTable()) {
        // A fresh tag in each round, so that a change made in an earlier round cannot hide a wrong
        // one in this round.
        Tag tag;
        tag.setFields(kOld, FieldMask::all());
        tag.setFields(kNew, changed.field);
        const TagFields after = tag.fields();
        for (const FieldInfo &f : fieldTable()) {
            const bool takesNew = f.field == changed.field && held.has(f.field);
            const QString expected = takesNew ? kNew.value(f.field) : read.value(f.field);
            EXPECT_EQ(after.value(f.field).toStdString(), expected.toStdString())
                << tagType << ": setting " << changed.column << ", then " << f.column;
        }
    }
}

TEST(FieldTable, EveryTagKindGivesAndTakesTheFieldsTheTableSaysItHolds)
{
    checkFieldsAsAWhole<Id3v2Tag>(TagId3v2);
    checkFieldsAsAWhole<OggVorbisFile>(TagOgg);
    checkFieldsAsAWhole<Id3v1Tag>(TagId3v1);
    checkFieldsAsAWhole<ApeTag>(TagApe);
    EXPECT_TRUE(fieldsHeldBy(TagNone).isEmpty());
}

TEST(FieldTable, ColumnsNameTheirFieldsInAnyCase)
{
    for (const FieldInfo &f : fieldTable()) {
        // Compares addresses: the lookup must return the table's own entry, not an equal copy.
        EXPECT_EQ(&fieldInfo(f.field), &f);
        EXPECT_EQ(fieldOfColumn(f.columnName()), f.field);
        EXPECT_EQ(fieldOfColumn(f.columnName().toUpper()), f.field);
        TagFields t;
        t.setValue(f.field, kNew.value(f.field));
        EXPECT_EQ(t.value(f.field).toStdString(), kNew.value(f.field).toStdString()) << f.column;
    }
    for (const char *other : {"dPath", "", "Title", "dTitles"})
        EXPECT_FALSE(fieldOfColumn(QString::fromLatin1(other))) << other;
}

} // namespace
