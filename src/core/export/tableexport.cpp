/*
 * Turns a table, handed over one record at a time, into delimited text, HTML, XML, JSON or a
 * one-sheet spreadsheet. The text formats share a base that gathers UTF-8 output in a buffer and
 * passes it to a device in large pieces; a wrapper makes that device a save file, so the target
 * changes only on commit. The spreadsheet goes through a sheet writer instead. The field list
 * given to begin fixes the columns: a short row is filled up or left with gaps, and surplus values
 * are dropped. A false return from begin, addRow or finish leaves its reason in m_error.
 */
#include "export/tableexport.h"

#include "export/xlsxsheetwriter.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kolvane {

TableExporter::~TableExporter() = default;

// Case does not matter, so "XLSX" and "xlsx" both match, and "csv" and "text" both give Text. An
// unknown name leaves *format untouched.
bool exportFormatFromName(const QString &name, ExportFormat *format)
{
    static const QList<std::pair<const char *, ExportFormat>> names{
        {"csv", ExportFormat::Text}, {"text", ExportFormat::Text}, {"html", ExportFormat::Html},
        {"xml", ExportFormat::Xml},  {"json", ExportFormat::Json}, {"xlsx", ExportFormat::Xlsx},
        {"pdf", ExportFormat::Pdf}};
    for (const auto &[text, f] : names) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            *format = f;
            return true;
        }
    }
    return false;
}

QString exportFormatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text:
        return QStringLiteral("csv");
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Xml:
        return QStringLiteral("xml");
    case ExportFormat::Json:
        return QStringLiteral("json");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    }
    return QString();
}

// A full disk and an exhausted quota share one message. The system's text comes in the locale's
// encoding, hence fromLocal8Bit.
QString exportWriteErrorText(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString exportFileErrorText(const QFileDevice &file)
{
    // A write that found no room is a resource error; its text is the system's.
    if (file.error() == QFileDevice::ResourceError)
        return exportWriteErrorText(ENOSPC);
    return file.errorString();
}

// Chooses by the type the variant holds, not by the field's declared type. A variant without a
// value gives an empty text, and a type with no case of its own goes through QVariant's
// conversion.
QString exportCellText(const QVariant &value, const ExportOptions &options)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, where 17
        // digits would give 0.30000000000000004. Infinity and NaN become an empty text.
        return std::isfinite(d) ? QString::number(d, 'g', 15) : QString();
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        int year = 0;
        int month = 0;
        int day = 0;
        d.getDate(&year, &month, &day);
        // The text has ten fixed places, so the year must have exactly four digits. An invalid
        // date has year 0 here, fails the range test and gets an empty text from toString below.
        if (options.dateFormat == QLatin1String("dd.MM.yyyy") && year >= 1000 && year <= 9999) {
            // The usual format without parsing it for every cell.
            QString text(10, u'.');
            // Fills the digits from the right, padding with zeros, and leaves the dots at places 2
            // and 5 alone: for 7 March 2024, put(0, 7, 2) writes 7 at place 1 and 0 at place 0,
            // and the whole becomes 07.03.2024.
            auto put = [&text](qsizetype at, int value, int digits) {
                for (int i = digits - 1; i >= 0; --i, value /= 10)
                    text[at + i] = QChar(u'0' + value % 10);
            };
            put(0, day, 2);
            put(3, month, 2);
            put(6, year, 4);
            return text;
        }
        return d.toString(options.dateFormat);
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(options.dateFormat + QLatin1Char(' ') + options.timeFormat);
    default:
        return value.toString();
    }
}

namespace {

// Buffers the output and writes it to the device in large pieces.
class DeviceExporter : public TableExporter
{
public:
    DeviceExporter(QIODevice *device, const ExportOptions &options) : m_device(device), m_options(options) {}

    // Adds the format's closing text, then empties the buffer whatever its size. Without the
    // forced flush an output under 64 KiB would never reach the device.
    bool finish() override
    {
        writeEnd();
        return flush(true);
    }

protected:
    virtual void writeEnd() = 0;

    void put(const QString &text) { m_buffer += text.toUtf8(); }
    // Copies the bytes without conversion, so it suits only ASCII text; a Latin-1 letter above
    // 0x7F would be broken UTF-8 in the output.
    void put(QLatin1StringView text) { m_buffer += QByteArrayView(text.data(), text.size()); }
    // Writes the buffer when it is large (or always); false on a write error.
    bool flush(bool always = false)
    {
        // Below 65536 bytes the call succeeds without touching the device, so a write failure can
        // show up many rows after the records it affects were accepted.
        if (m_buffer.size() < (1 << 16) && !always)
            return true;
        if (m_device->write(m_buffer) != m_buffer.size()) {
            m_error = m_device->errorString();
            return false;
        }
        m_buffer.clear();
        return true;
    }

    // The subclasses' shared state keeps the m_ of members.
    QIODevice *m_device;         // NOLINT(readability-identifier-naming)
    ExportOptions m_options;     // NOLINT(readability-identifier-naming)
    QList<ExportField> m_fields; // NOLINT(readability-identifier-naming)
    QByteArray m_buffer;         // NOLINT(readability-identifier-naming)
};

// Delimited text: RFC 4180 quoting (a field holding the separator, a quote, CR or LF is quoted,
// quotes doubled); no title or footer lines, so that every reader of the format takes it.
class DelimitedExporter : public DeviceExporter
{
public:
    using DeviceExporter::DeviceExporter;

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        // Without a header nothing is written yet, so a table with no rows then gives empty
        // output.
        if (m_options.header) {
            QStringList names;
            for (const ExportField &f : fields)
                names << f.name;
            writeRecord(names);
        }
        return flush();
    }

    bool addRow(const ExportRow &row) override
    {
        m_line.clear();
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (i > 0)
                m_line += m_options.separator;
            // A short row gets empty fields, so that records keep the same number of separators:
            // three fields and a row holding only x give x,, with a comma as separator.
            appendField(i < row.size() ? exportCellText(row.at(i), m_options) : QString());
        }
        m_line += m_options.crlf ? QLatin1String("\r\n") : QLatin1String("\n");
        m_buffer += m_line.toUtf8();
        return flush();
    }

protected:
    void writeEnd() override {}

private:
    void writeRecord(const QStringList &cells)
    {
        m_line.clear();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                m_line += m_options.separator;
            appendField(cells.at(i));
        }
        m_line += m_options.crlf ? QLatin1String("\r\n") : QLatin1String("\n");
        m_buffer += m_line.toUtf8();
    }

    // Looks first for a character that forces quoting, so plain text is appended whole. Otherwise
    // the text is wrapped and its quotes doubled: a"b becomes "a""b". The test uses the separator
    // in force, so 1;2 is quoted when that is a semicolon and left plain when it is a comma.
    void appendField(const QString &text)
    {
        bool quote = false;
        for (const QChar c : text) {
            if (c == m_options.separator || c == u'"' || c == u'\r' || c == u'\n') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            m_line += text;
            return;
        }
        m_line += u'"';
        for (const QChar c : text) {
            if (c == u'"')
                m_line += u'"';
            m_line += c;
        }
        m_line += u'"';
    }

    QString m_line;
};

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Writes one complete page: begin opens the body and the table, addRow adds a tr for each record,
// and writeEnd closes what begin opened. Captions, values, title and footer pass through
// htmlEscaped, as they could otherwise be read as markup.
class HtmlExporter : public DeviceExporter
{
public:
    using DeviceExporter::DeviceExporter;

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        // The table name stands in for the page's title element when no title is set; the visible
        // heading further down appears only for a title that was given.
        const QString title = m_options.title.isEmpty() ? m_options.tableName : m_options.title;
        put(QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"));
        put(htmlEscaped(title));
        put(QLatin1String("</title>\n<style>table{border-collapse:collapse}th,td{border:1px solid #999;"
                          "padding:2px 6px;text-align:left;vertical-align:top}td.n{text-align:right}</style>\n"
                          "</head>\n<body>\n"));
        if (!m_options.title.isEmpty())
            put(QLatin1String("<h1>") + htmlEscaped(m_options.title) + QLatin1String("</h1>\n"));
        put(QLatin1String("<table>\n"));
        if (m_options.header) {
            put(QLatin1String("<thead><tr>"));
            for (const ExportField &f : fields)
                put(QLatin1String("<th>") + htmlEscaped(f.name) + QLatin1String("</th>"));
            put(QLatin1String("</tr></thead>\n"));
        }
        put(QLatin1String("<tbody>\n"));
        return flush();
    }

    bool addRow(const ExportRow &row) override
    {
        QString line = QStringLiteral("<tr>");
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // Alignment follows the field's declared type and not the value, so an empty cell in a
            // number column is marked too and the column looks alike throughout.
            const bool number = m_fields.at(i).type == ExportFieldType::Integer
                                || m_fields.at(i).type == ExportFieldType::Float;
            line += number ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>");
            line += htmlEscaped(i < row.size() ? exportCellText(row.at(i), m_options) : QString());
            line += QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\n");
        put(line);
        return flush();
    }

protected:
    void writeEnd() override
    {
        put(QLatin1String("</tbody>\n</table>\n"));
        if (!m_options.footer.isEmpty())
            put(QLatin1String("<p>") + htmlEscaped(m_options.footer) + QLatin1String("</p>\n"));
        put(QLatin1String("</body>\n</html>\n"));
    }
};

// Characters XML 1.0 cannot carry, not even as references, become U+FFFD.
QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        // An XML reader would turn a literal CR into LF, so it goes out as a character reference.
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
                out += QChar(0xFFFD);
            } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                // A valid pair is copied as two units, and ++i steps over the second, which the
                // next turn would otherwise take for a lone surrogate and replace.
                out += text.at(++i);
            } else if (c.isSurrogate()) {
                out += QChar(0xFFFD);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Takes the name whole or not at all: "My Table" fails on the space and gives "table", while
// "MyAudioFilesTable" passes.
QString xmlName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return valid.match(name).hasMatch() ? name : QStringLiteral("table");
}

// A null result means the value is neither a date nor a date and time, or is an invalid one;
// dataText relies on that to fall back.
QString isoText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return QString();
}

QString typeName(ExportFieldType type)
{
    switch (type) {
    case ExportFieldType::Integer:
        return QStringLiteral("integer");
    case ExportFieldType::Float:
        return QStringLiteral("float");
    case ExportFieldType::Date:
        return QStringLiteral("date");
    case ExportFieldType::DateTime:
        return QStringLiteral("datetime");
    case ExportFieldType::Text:
        break;
    }
    return QStringLiteral("string");
}

// Machine formats carry dates as ISO 8601 and numbers without any grouping.
QString dataText(const QVariant &value, const ExportOptions &options)
{
    // The date format of the options is passed over here: 7 March 2024 is written as 2024-03-07
    // whatever format the other outputs show. Other values take the text of exportCellText.
    const QString iso = isoText(value);
    return iso.isNull() ? exportCellText(value, options) : iso;
}

// Builds a root element with an optional field list and one record element per row. Captions are
// attribute values and not element names, so one with spaces needs only escaping, while the root's
// name must pass xmlName.
class XmlExporter : public DeviceExporter
{
public:
    using DeviceExporter::DeviceExporter;

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        m_root = xmlName(m_options.tableName);
        put(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + m_root + QLatin1String(">\n"));
        if (m_options.header) {
            put(QLatin1String("  <fields>\n"));
            for (const ExportField &f : fields)
                put(QLatin1String("    <field name=\"") + xmlEscaped(f.name) + QLatin1String("\" type=\"")
                    + typeName(f.type) + QLatin1String("\"/>\n"));
            put(QLatin1String("  </fields>\n"));
        }
        // The opening tags are made once and picked by field index, so addRow need not escape the
        // captions again for each record.
        for (const ExportField &f : fields)
            m_openTags << QLatin1String("<value field=\"") + xmlEscaped(f.name) + QLatin1String("\">");
        return flush();
    }

    bool addRow(const ExportRow &row) override
    {
        QString line = QStringLiteral("  <record>");
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // A field without a value is left out, which keeps it apart from an empty text,
            // written as an empty value element. Readers must therefore match values by the field
            // attribute, not by position.
            if (i >= row.size() || row.at(i).isNull())
                continue;
            line += m_openTags.at(i);
            line += xmlEscaped(dataText(row.at(i), m_options));
            line += QLatin1String("</value>");
        }
        line += QLatin1String("</record>\n");
        put(line);
        return flush();
    }

protected:
    void writeEnd() override { put(QLatin1String("</") + m_root + QLatin1String(">\n")); }

private:
    QString m_root;
    QStringList m_openTags;
};

void appendJsonString(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// An array of objects, one per record, keyed by the field names in field order.
class JsonExporter : public DeviceExporter
{
public:
    using DeviceExporter::DeviceExporter;

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        for (const ExportField &f : fields) {
            QString key;
            appendJsonString(key, f.name);
            m_keys << key + QLatin1String(": ");
        }
        put(QLatin1String("["));
        return flush();
    }

    bool addRow(const ExportRow &row) override
    {
        // The comma is written before a record and not after it, since no call knows whether
        // another will follow; so the last record has no trailing comma.
        QString line = m_first ? QStringLiteral("\n  {") : QStringLiteral(",\n  {");
        m_first = false;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (i > 0)
                line += QLatin1String(", ");
            line += m_keys.at(i);
            // Each object carries all the keys, with null for a value the row lacks, where the XML
            // output leaves the element out.
            const QVariant v = i < row.size() ? row.at(i) : QVariant();
            switch (v.typeId()) {
            case QMetaType::UnknownType:
                line += QLatin1String("null");
                break;
            case QMetaType::LongLong:
            case QMetaType::Int:
                line += QString::number(v.toLongLong());
                break;
            case QMetaType::Double: {
                const double d = v.toDouble();
                // Seventeen significant digits let a reader recover the exact double, so 0.1 is
                // written as 0.10000000000000001. JSON has no infinity or NaN; those become null.
                line += std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("null");
                break;
            }
            default:
                appendJsonString(line, dataText(v, m_options));
            }
        }
        line += u'}';
        put(line);
        return flush();
    }

protected:
    // Without records the bracket closes on the same line, giving []; otherwise it stands on a
    // line of its own.
    void writeEnd() override { put(m_first ? QLatin1String("]\n") : QLatin1String("\n]\n")); }

private:
    QStringList m_keys;
    bool m_first = true;
};

// A text format into a file that appears whole, or not at all.
class SaveFileExporter : public TableExporter
{
public:
    // The inner exporter gets a pointer to m_file, which begin opens later. The format must be one
    // of the four text formats, for which createDeviceExporter returns an exporter.
    SaveFileExporter(ExportFormat format, const QString &path, const ExportOptions &options) : m_file(path)
    {
        m_inner = createDeviceExporter(format, &m_file, options);
    }

    bool begin(const QList<ExportField> &fields) override
    {
        // Unbuffered: the exporter writes large pieces itself, and every write failure is seen
        // where it happens, with its cause.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), exportFileErrorText(m_file));
            return false;
        }
        return check(m_inner->begin(fields));
    }
    bool addRow(const ExportRow &row) override { return check(m_inner->addRow(row)); }
    bool finish() override
    {
        // The inner finish comes first: it sends the buffered rest to the file, which commit then
        // puts in the target's place.
        if (!check(m_inner->finish()))
            return false;
        if (!m_file.commit()) {
            m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), exportFileErrorText(m_file));
            return false;
        }
        return true;
    }

private:
    // Passes the result through. On failure the message names the file and prefers the file's own
    // error to the inner exporter's text; it is built before cancelWriting, which sets an error of
    // its own. After that, commit can no longer replace the target.
    bool check(bool ok)
    {
        if (!ok) {
            m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.error() != QFileDevice::NoError
                                                                          ? exportFileErrorText(m_file)
                                                                          : m_inner->errorString());
            m_file.cancelWriting();
        }
        return ok;
    }

    QSaveFile m_file; // never committed: removed when destroyed
    // Holds a raw pointer to m_file, so it is declared after it and thus destroyed before it.
    std::unique_ptr<TableExporter> m_inner;
};

// A spreadsheet of one sheet, written row by row into a file that replaces the target only
// when complete.
class XlsxExporter : public TableExporter
{
public:
    XlsxExporter(const QString &path, const ExportOptions &options) : m_path(path), m_options(options), m_sheet(path) {}

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        // A sheet name may have at most 31 characters and none of those replaced below. The
        // replacement is one for one, so the length stays within the limit: "a/b:c" becomes
        // "a_b_c".
        QString sheetName = m_options.tableName.left(31);
        static const QRegularExpression invalid(QStringLiteral("[\\[\\]:*?/\\\\]"));
        sheetName.replace(invalid, QStringLiteral("_"));
        if (sheetName.isEmpty())
            sheetName = QStringLiteral("Sheet1");
        if (!m_sheet.begin(sheetName, int(fields.size())))
            return fail();
        if (m_options.header) {
            if (!m_sheet.beginRow())
                return fail();
            for (qsizetype i = 0; i < fields.size(); ++i)
                m_sheet.addText(int(i), fields.at(i).name, true);
            m_sheet.endRow();
        }
        return true;
    }

    bool addRow(const ExportRow &row) override
    {
        if (!m_sheet.beginRow())
            return fail();
        for (qsizetype i = 0; i < m_fields.size() && i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            const int col = int(i);
            // Numbers and dates become typed cells and not formatted text, so the date and time
            // formats of the options have no effect here. A missing value leaves a gap, and the
            // cells after it keep their columns.
            switch (v.typeId()) {
            case QMetaType::UnknownType:
                break;
            case QMetaType::LongLong:
                m_sheet.addInteger(col, v.toLongLong());
                break;
            case QMetaType::Int:
                m_sheet.addInteger(col, v.toInt());
                break;
            case QMetaType::Double:
                m_sheet.addNumber(col, v.toDouble());
                break;
            case QMetaType::QDate:
                // Straight from the date: a conversion to a local time would consult the time
                // zone for every cell.
                m_sheet.addDate(col, v.toDate());
                break;
            case QMetaType::QDateTime:
                m_sheet.addDateTime(col, v.toDateTime());
                break;
            default:
                m_sheet.addText(col, v.toString());
                break;
            }
        }
        m_sheet.endRow();
        // The add methods and endRow return nothing, so a failed write shows only in the error
        // string. Pieces are compressed in the background, so the failure can belong to earlier
        // rows.
        if (!m_sheet.errorString().isEmpty())
            return fail();
        return true;
    }

    bool finish() override { return m_sheet.finish() || fail(); }

private:
    bool fail()
    {
        m_error = QStringLiteral("%1: %2").arg(m_path, m_sheet.errorString());
        return false;
    }

    QString m_path;
    ExportOptions m_options;
    QList<ExportField> m_fields;
    XlsxSheetWriter m_sheet;
};

} // namespace

// A spreadsheet is not offered on a plain device, because its writer opens the file at a path by
// itself.
std::unique_ptr<TableExporter> createDeviceExporter(ExportFormat format, QIODevice *device,
                                                    const ExportOptions &options)
{
    switch (format) {
    case ExportFormat::Text:
        return std::make_unique<DelimitedExporter>(device, options);
    case ExportFormat::Html:
        return std::make_unique<HtmlExporter>(device, options);
    case ExportFormat::Xml:
        return std::make_unique<XmlExporter>(device, options);
    case ExportFormat::Json:
        return std::make_unique<JsonExporter>(device, options);
    case ExportFormat::Xlsx:
    case ExportFormat::Pdf:
        break;
    }
    return nullptr;
}

std::unique_ptr<TableExporter> createFileExporter(ExportFormat format, const QString &path,
                                                  const ExportOptions &options)
{
    if (format == ExportFormat::Xlsx)
        return std::make_unique<XlsxExporter>(path, options);
    // This test has to come before the last line: for Pdf the wrapper's inner exporter would be
    // null, and begin would call through it.
    if (format == ExportFormat::Pdf)
        return nullptr;
    return std::make_unique<SaveFileExporter>(format, path, options);
}

} // namespace kolvane
