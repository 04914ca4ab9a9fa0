// Builds simple and advanced search statements from arbitrary values and runs them against a
// small archive in memory: whatever the value, the engine must not fail and no row may change.
//
// Input: byte 0 chooses the field, byte 1 the condition, byte 2 the combine words; the rest is
// UTF-8 text, split at 0x1f into the values of the simple form and the five grid rows.
#include "archive/archiveschema.h"
#include "archive/connection.h"
#include "archive/databaseerror.h"
#include "archive/statement.h"
#include "search/searchgrid.h"
#include "search/searchrun.h"
#include "search/searchstatement.h"

#include <QDate>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kolvane;

namespace {

Connection &archive()
{
    static std::unique_ptr<Connection> c = [] {
        auto conn = std::make_unique<Connection>();
        conn->open(QStringLiteral(":memory:"), Connection::OpenMode::ReadWriteCreate);
        archiveschema::createSchema(*conn);
        conn->exec(QStringLiteral(
            "insert into maindata (dArtist, dTitle, dAlbum, dGenre, dYear, dPath, dDriveSerialNumber, dDateAdded) values "
            "('The Beatles', 'Let It Be', 'a_b', 'Rock', 1970, '/m/1.mp3', 'ABCD1234', '2024-01-05'),"
            "('O''Brien', '100% Pure', 'axb', 'Folk', 7, '/m/2.mp3', 'ABCD1234', '2024-01-06'),"
            "('Back\\Slash', 'Straße', 'Été', NULL, NULL, '/m/3.mp3', '//SERVER', NULL)"));
        return conn;
    }();
    return *c;
}

int countRows(const SearchStatement &s)
{
    try {
        return runSearch(archive(), s, {}).rows;
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "engine error: %s\nsql: %s\n", e.what(), qPrintable(s.sql.left(300)));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const QLocale locale = QLocale::c();
    const QStringList values =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 3, qsizetype(size) - 3).split(QChar(0x1f));

    SimpleSearch form;
    form.field = data[0] % searchFieldCount();
    form.condition = data[1] % 6;
    form.value = values.value(0);
    form.date = QDate(2024, 1, 5).addDays(data[2] % 7 - 3);
    countRows(simpleSearchStatement(form, locale));

    SearchGrid grid;
    for (int r = 0; r < kSearchGridRows; ++r) {
        const int field = (data[0] + 7 * r) % (searchFieldCount() + 1); // one more: a caption that names nothing
        grid[size_t(r)].field = field < searchFieldCount() ? searchField(field).caption : values.value(r + 1);
        grid[size_t(r)].condition =
            searchConditions(searchKindOfCaption(grid[size_t(r)].field)).value((data[1] >> r) % 6);
        grid[size_t(r)].value = values.value(r + 1);
        grid[size_t(r)].combine = gridCombineWords().value((data[2] >> r) % 3);
    }
    (void)readableStatement(grid, locale);
    QString error;
    countRows(advancedSearchStatement(grid, locale, &error));
    validateSearchGrid(grid, QDate(2026, 12, 14), locale);
    countRows(advancedSearchStatement(grid, locale, &error));
    if (!error.isEmpty())
        std::abort(); // validation leaves no date that cannot be read

    Statement check(archive(), QStringLiteral("select count(*), sum(length(dArtist)) from maindata"));
    if (!check.next() || check.toInt(0) != 3 || check.toInt(1) != 11 + 7 + 10)
        std::abort();
    return 0;
}
