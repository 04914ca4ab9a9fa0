// Saved export presets: the JSON form, the column filter and the folder that keeps them.
#include "readback.h"

#include "export/exportpreset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::test;

namespace {

// Sets fields to values that strain the JSON form: quotes, a dash and an umlaut in the name,
// markup in the title, a separator other than the comma. A field added to ExportPreset should get
// a value here and a line in expectSame, or its loss on saving goes unnoticed.
ExportPreset unusualPreset()
{
    ExportPreset s;
    s.name = QStringLiteral("Für \"Anna\" – semicolons");
    s.format = ExportFormat::Html;
    s.options.header = false;
    s.options.title = QStringLiteral("My <list>");
    // A null string, in contrast to the empty but non-null title that the xlsx preset below uses.
    s.options.footer = QString();
    s.options.separator = u';';
    s.options.crlf = false;
    s.options.tableName = QStringLiteral("Songs");
    s.options.dateFormat = QStringLiteral("yyyy-MM-dd");
    s.options.timeFormat = QStringLiteral("HH:mm");
    s.columns = {QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("Size (KB)")};
    return s;
}

// Compares field by field with EXPECT, so one run reports each field that differs instead of
// stopping at the first.
void expectSame(const ExportPreset &a, const ExportPreset &b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.toClipboard, b.toClipboard);
    EXPECT_EQ(a.options.header, b.options.header);
    EXPECT_EQ(a.options.title, b.options.title);
    // QString's == treats a null and an empty string as equal, so the comparison above cannot tell
    // them apart and isNull() is compared as well.
    EXPECT_EQ(a.options.title.isNull(), b.options.title.isNull()); // no title is not an empty one
    EXPECT_EQ(a.options.footer, b.options.footer);
    EXPECT_EQ(a.options.separator, b.options.separator);
    EXPECT_EQ(a.options.crlf, b.options.crlf);
    EXPECT_EQ(a.options.tableName, b.options.tableName);
    EXPECT_EQ(a.options.dateFormat, b.options.dateFormat);
    EXPECT_EQ(a.options.timeFormat, b.options.timeFormat);
    EXPECT_EQ(a.columns, b.columns);
}

} // namespace

TEST(ExportPresetTest, SavedPresetsComeBackWholeAndCanBeDeleted)
{
    QTemporaryDir dir;
    // The "presets" folder does not exist yet. Listing it must give an empty list, and the first
    // save has to create it.
    const ExportPresetStore store(dir.filePath(QStringLiteral("presets"))); // made on the first save
    EXPECT_TRUE(store.list().isEmpty());

    const ExportPreset html = unusualPreset();
    ExportPreset clipboard;
    clipboard.name = QStringLiteral("Clip");
    clipboard.toClipboard = true;
    ExportPreset xlsx;
    xlsx.name = QStringLiteral("a sheet");
    xlsx.format = ExportFormat::Xlsx;
    // QStringLiteral("") is empty but not null, so this preset checks that an empty title does not
    // come back as a missing one.
    xlsx.options.title = QStringLiteral("");
    QString error;
    for (const ExportPreset &s : {html, clipboard, xlsx})
        ASSERT_TRUE(store.save(s, &error)) << error.toStdString();

    QList<ExportPresetStore::Entry> entries = store.list();
    ASSERT_EQ(entries.size(), 3);
    // The order ignores case: by plain character codes "Clip" (C is 67) would come before "a
    // sheet" (a is 97).
    EXPECT_EQ(entries.at(0).name, QStringLiteral("a sheet")); // ordered by name
    EXPECT_EQ(entries.at(1).name, QStringLiteral("Clip"));
    EXPECT_EQ(entries.at(2).name, html.name);
    // Pairs each entry with the preset saved under its name, in listing order rather than in the
    // order of saving.
    for (const auto &[entry, saved] :
         {std::pair{entries.at(0), xlsx}, {entries.at(1), clipboard}, {entries.at(2), html}}) {
        EXPECT_TRUE(entry.error.isEmpty());
        ExportPreset back;
        ASSERT_TRUE(ExportPresetStore::load(entry.filePath, &back, &error)) << error.toStdString();
        expectSame(back, saved);
    }

    // Saving under a used name replaces that preset.
    ExportPreset changed = html;
    // The name stays the same, so the save lands on the same file: the list still has three
    // entries, and the third now loads as Json instead of Html.
    changed.format = ExportFormat::Json;
    ASSERT_TRUE(store.save(changed, &error));
    entries = store.list();
    ASSERT_EQ(entries.size(), 3);
    ExportPreset back;
    ASSERT_TRUE(ExportPresetStore::load(entries.at(2).filePath, &back, &error));
    EXPECT_EQ(back.format, ExportFormat::Json);

    ASSERT_TRUE(store.remove(entries.at(1), &error)) << error.toStdString();
    entries = store.list();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).name, html.name);
    // Nothing outside the folder is deleted through an entry.
    const QString outside = dir.filePath(QStringLiteral("outside.json"));
    writeFile(outside, "{}");
    // The entry is built by hand as name, file path and error. Its path points beside the store's
    // folder, so remove() has to judge the path itself and not rely on the entry having come from
    // list().
    EXPECT_FALSE(store.remove({QStringLiteral("x"), outside, QString()}, &error));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(ExportPresetTest, ColumnsTheTableLacksAreRemoved)
{
    ExportPreset s = unusualPreset(); // Artist, Title, Size (KB)
    // The columns are now Artist, Composer, Title, Size (KB). The table has neither Artist nor
    // Composer, so these two are returned and the other two stay in the preset.
    s.columns.insert(1, QStringLiteral("Composer"));
    const QList<ExportField> table{{QStringLiteral("Title"), ExportFieldType::Text},
                                   {QStringLiteral("Size (KB)"), ExportFieldType::Integer},
                                   {QStringLiteral("Album"), ExportFieldType::Text}};
    // The call changes the preset in place and returns what it took out, in the preset's order.
    // Album, which the table has but the preset does not, is not added.
    EXPECT_EQ(keepTableColumns(s, table), (QStringList{QStringLiteral("Artist"), QStringLiteral("Composer")}));
    EXPECT_EQ(s.columns, (QStringList{QStringLiteral("Title"), QStringLiteral("Size (KB)")}));
    // The second call starts from the two columns the first one left. With an empty table they go
    // too, and the preset ends up with no columns.
    EXPECT_EQ(keepTableColumns(s, {}), (QStringList{QStringLiteral("Title"), QStringLiteral("Size (KB)")}));
    EXPECT_TRUE(s.columns.isEmpty());
}

TEST(ExportPresetTest, HostileNamesStayInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("presets"));
    const ExportPresetStore store(folder);
    // Path separators, dot names, a percent sign as used in escaped file names, a zero character
    // and a name that already ends in ".json". The length 8 is given for "nul\0byte" (3 + 1 + 4
    // characters) because fromUtf16 would otherwise stop at the zero.
    const QStringList names{QStringLiteral("../../x"),           QStringLiteral("a/b"),    QStringLiteral(".."),
                            QStringLiteral(".hidden"),           QStringLiteral("a\\b"),   QStringLiteral("100%"),
                            QString::fromUtf16(u"nul\0byte", 8), QStringLiteral("音楽 ✓"), QStringLiteral("x.json")};
    QString error;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = store.filePathOf(name);
        const QFileInfo info(path);
        // The file must lie directly in the folder, not in a subfolder: "a/b" may not turn into a
        // folder "a".
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_FALSE(info.fileName().startsWith(u'.'));
        // completeBaseName() is everything before the last dot, so a dot of the name itself, as in
        // "x.json", must not appear as such in the file name.
        EXPECT_FALSE(info.completeBaseName().contains(u'.'));
        ExportPreset s;
        s.name = name;
        ASSERT_TRUE(store.save(s, &error)) << error.toStdString();
        // The QFileInfo was made from the path before the file existed. The checks above use the
        // path text alone, and the disk is asked here, after the save.
        EXPECT_TRUE(info.isFile());
    }
    // Every name is its own file and comes back as it was given.
    QStringList listed;
    for (const ExportPresetStore::Entry &e : store.list())
        listed << e.name;
    // Nine names must give nine entries. Two names mapped to one file would overwrite each other
    // and shorten the list.
    EXPECT_EQ(listed.size(), names.size());
    for (const QString &name : names)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    // Nothing was written beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("presets")});

    // Names that cannot be kept are refused with a reason.
    ExportPreset blank;
    blank.name = QStringLiteral("  ");
    EXPECT_FALSE(store.save(blank, &error));
    EXPECT_FALSE(error.isEmpty());
    ExportPreset huge;
    // 300 times é is 600 bytes in UTF-8, more than the 255 bytes that common Linux file systems
    // allow for one file name, even before any escaping.
    huge.name = QString(300, u'é');
    EXPECT_FALSE(store.save(huge, &error));
}

TEST(ExportPresetTest, BrokenFilesAreListedWithTheirFaultAndOthersStillLoad)
{
    QTemporaryDir dir;
    const ExportPresetStore store(dir.path());
    ExportPreset good;
    good.name = QStringLiteral("Good");
    QString error;
    ASSERT_TRUE(store.save(good, &error));
    // Each file fails for a different reason: cut off JSON, an array instead of an object, no
    // kolvaneExportPreset key, a format nobody knows, a version number too high, and no name.
    const struct {
        const char *file;
        QByteArray contents;
    } broken[] = {
        {"Cut.json", exportPresetToJson(good).left(30)},
        {"Array.json", "[1, 2]"},
        {"Foreign.json", R"({"name": "Foreign", "format": "csv"})"},
        {"Unknown%20format.json", R"({"kolvaneExportPreset": 1, "name": "U", "format": "dbase"})"},
        {"Newer.json", R"({"kolvaneExportPreset": 99, "name": "N", "format": "csv"})"},
        {"Nameless.json", R"({"kolvaneExportPreset": 1, "format": "csv"})"},
    };
    for (const auto &b : broken)
        writeFile(dir.filePath(QLatin1String(b.file)), b.contents);
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "not a preset"); // not looked at

    const QList<ExportPresetStore::Entry> entries = store.list();
    // The good preset and the six broken ones; notes.txt is not counted because it does not end in
    // ".json".
    ASSERT_EQ(entries.size(), 7);
    int faults = 0;
    for (const ExportPresetStore::Entry &e : entries) {
        ExportPreset s;
        // Loading must fail for the same files that list() marks with an error, so both ways of
        // reading a preset agree on what is broken.
        const bool loaded = ExportPresetStore::load(e.filePath, &s, &error);
        if (e.name == QLatin1String("Good")) {
            EXPECT_TRUE(loaded && e.error.isEmpty());
            continue;
        }
        ++faults;
        EXPECT_FALSE(loaded) << e.name.toStdString();
        EXPECT_FALSE(e.error.isEmpty()) << e.name.toStdString();
    }
    EXPECT_EQ(faults, 6);
    // A broken file is named after its file.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto &e) { return e.name == QLatin1String("Unknown format"); }));

    // Options of the wrong kind keep their defaults; the rest of the file is used.
    ExportPreset s;
    // The format is matched without regard to case. "yes" is no boolean, ";;" is more than one
    // character and 7 is no text, so those options stay at their defaults, while crlf is valid and
    // taken over.
    ASSERT_TRUE(exportPresetFromJson(R"({"kolvaneExportPreset": 1, "name": "Odd", "format": "XML",
        "options": {"header": "yes", "separator": ";;", "crlf": false, "footer": 7},
        "columns": ["Title", 3, "", "Title", "Artist"]})",
                                     &s, &error))
        << error.toStdString();
    EXPECT_EQ(s.format, ExportFormat::Xml);
    EXPECT_TRUE(s.options.header);
    EXPECT_EQ(s.options.separator, QChar(u','));
    EXPECT_FALSE(s.options.crlf);
    EXPECT_TRUE(s.options.footer.isEmpty());
    // Of the five column values the number 3, the empty text and the second "Title" are dropped;
    // the rest keep their order.
    EXPECT_EQ(s.columns, (QStringList{QStringLiteral("Title"), QStringLiteral("Artist")}));
}
