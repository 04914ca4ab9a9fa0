#include "archive/textindex.h"

#include "archive/connection.h"
#include "archive/statement.h"

namespace kolvane::textindex {

namespace {

// A character as SQL: char(n) or char(n, m, ...), so the statements stay ASCII.
QString sqlChars(const std::u32string &text)
{
    QStringList codes;
    for (const char32_t c : text)
        codes << QString::number(quint32(c));
    return QStringLiteral("char(") + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// What the index holds for a row: its indexed columns in one text, a line break between them,
// with the expanded characters replaced by their upper case.
QString indexedText(const QString &row)
{
    QStringList parts;
    for (const QString &column : columns())
        parts << QStringLiteral("ifnull(%1%2, '')").arg(row.isEmpty() ? QString() : row + QLatin1Char('.'), column);
    QString text = parts.join(QStringLiteral(" || char(10) || "));
    for (const auto &[from, to] : expandedCharacters())
        text = QStringLiteral("replace(%1, %2, %3)").arg(text, sqlChars(std::u32string(1, from)), sqlChars(to));
    return text;
}

QString insertOf(const QString &row)
{
    return QStringLiteral("INSERT INTO maindata_text (rowid, texts) VALUES (%1.id, %2);").arg(row, indexedText(row));
}

QString deleteOf(const QString &row)
{
    // A contentless table forgets a row when given the text it was indexed with.
    return QStringLiteral("INSERT INTO maindata_text (maindata_text, rowid, texts) VALUES ('delete', %1.id, %2);")
        .arg(row, indexedText(row));
}

} // namespace

const QStringList &columns()
{
    static const QStringList names{
        QStringLiteral("dTitle"),      QStringLiteral("dArtist"),    QStringLiteral("dAlbum"),
        QStringLiteral("dComment"),    QStringLiteral("dComposer"),  QStringLiteral("dGenre"),
        QStringLiteral("dEncoder"),    QStringLiteral("dCopyright"), QStringLiteral("dLanguage"),
        QStringLiteral("dLink"),       QStringLiteral("dPath"),      QStringLiteral("dDriveSerialNumber"),
        QStringLiteral("dDriveLabel"),
    };
    return names;
}

const std::vector<std::pair<char32_t, std::u32string>> &expandedCharacters()
{
    static const std::vector<std::pair<char32_t, std::u32string>> table{
        {U'\u00DF', U"SS"},      {U'\u0131', U"I"},       {U'\u0149', U"\u02BCN"}, {U'\u017F', U"S"},
        {U'\u01F0', U"J\u030C"}, {U'\u1E96', U"H\u0331"}, {U'\u1E97', U"T\u0308"}, {U'\u1E98', U"W\u030A"},
        {U'\u1E99', U"Y\u030A"}, {U'\u1E9A', U"A\u02BE"}, {U'\uFB00', U"FF"},      {U'\uFB01', U"FI"},
        {U'\uFB02', U"FL"},      {U'\uFB03', U"FFI"},     {U'\uFB04', U"FFL"},     {U'\uFB05', U"ST"},
        {U'\uFB06', U"ST"},
    };
    return table;
}

bool isSearchableCharacter(char32_t c)
{
    if (c >= 1 && c < 0x80)
        return true;
    return c >= 0xC0 && c <= 0xFE && c != 0xD7 && c != 0xF7 && c != 0xDF;
}

QStringList createStatements()
{
    const QString names = columns().join(QStringLiteral(", "));
    const QString watched = QStringLiteral("id, ") + names;
    return {
        // One text per row, and only which rows hold a trigram (detail='none', no sizes): the
        // smallest and fastest index to write; the search's own condition checks the column.
        QStringLiteral("CREATE VIRTUAL TABLE maindata_text USING fts5(texts, content='', tokenize='trigram', "
                       "detail='none', columnsize=0)"),
        QStringLiteral("CREATE TRIGGER maindata_text_insert AFTER INSERT ON maindata BEGIN %1 END")
            .arg(insertOf(QStringLiteral("new"))),
        QStringLiteral("CREATE TRIGGER maindata_text_delete AFTER DELETE ON maindata BEGIN %1 END")
            .arg(deleteOf(QStringLiteral("old"))),
        QStringLiteral("CREATE TRIGGER maindata_text_update AFTER UPDATE OF %1 ON maindata BEGIN %2 %3 END")
            .arg(watched, deleteOf(QStringLiteral("old")), insertOf(QStringLiteral("new"))),
    };
}

QString fillStatement()
{
    return QStringLiteral("INSERT INTO maindata_text (rowid, texts) SELECT id, %1 FROM maindata WHERE id > ?1 AND "
                          "id <= ?2")
        .arg(indexedText(QString()));
}

bool exists(Connection &connection)
{
    Statement q(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.bind(1, QString::fromLatin1(kTable));
    return q.next();
}

QString matchQuery(const QString &column, const QString &value)
{
    QString indexed;
    for (const QString &c : columns()) {
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            indexed = c;
    }
    if (indexed.isEmpty())
        return QString();
    const QList<uint> characters = value.toUcs4();
    if (characters.size() < 3)
        return QString();
    for (const uint c : characters) {
        if (c == '%' || c == '_' || !isSearchableCharacter(char32_t(c)))
            return QString();
    }
    // Trigrams that cover the value without overlapping (the last one ending at its end), at
    // most kMaxTrigrams of them: a row holding the value holds each of them.
    constexpr qsizetype kMaxTrigrams = 8;
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= characters.size() && starts.size() < kMaxTrigrams - 1; i += 3)
        starts.append(i);
    if (starts.last() + 3 < characters.size())
        starts.append(characters.size() - 3);
    QStringList terms;
    for (const qsizetype start : starts) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + start), 3);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms.append(QLatin1Char('"') + trigram + QLatin1Char('"'));
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace kolvane::textindex
