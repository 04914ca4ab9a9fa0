/*
 * Streams a one-sheet spreadsheet into a zip file without holding the whole sheet. The calls run
 * begin, then beginRow, the add methods and endRow for each row, then finish. Small fixed parts
 * are written at once; the sheet's text gathers in m_sheet, is cut into pieces that threads
 * compress, and reaches the file in its original order through the m_pending queue. Meanwhile
 * m_offset and the entries record what the zip directory needs at the end. The first failure is
 * kept, and nothing is written after it.
 */
#include "export/xlsxsheetwriter.h"

#include "export/tableexport.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <thread>

namespace kolvane {

namespace {

constexpr qsizetype kPieceSize = 1 << 20;  // sheet text compressed per piece
constexpr qint64 kZipLimit = 0xFFFFFFFFLL; // sizes and offsets of a zip file without its 64-bit records
constexpr int kLevel = 1;                  // the fastest compression: the sheet text is very repetitive

void putLe16(QByteArray &out, quint32 v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// The low half goes first, as zip numbers are little-endian: 0x04034b50 becomes the bytes 50 4B 03
// 04.
void putLe32(QByteArray &out, quint32 v)
{
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

// Raw deflate of one piece: a piece that is not the last ends on a byte boundary (a flush), so the
// pieces of a stream compressed apart follow one another as one deflate stream.
XlsxSheetWriter::Piece compressPiece(const QByteArray &input, bool last)
{
    XlsxSheetWriter::Piece piece;
    piece.size = input.size();
    // The checksum covers the uncompressed text and starts from 0 for each piece; writeReady joins
    // them.
    piece.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size())));
    z_stream z{};
    // The negative window size asks zlib for bare deflate data without a header or trailer of its
    // own, which is what a zip entry holds.
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return piece;
    piece.compressed.resize(qsizetype(deflateBound(&z, uLong(input.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    for (;;) {
        // Worked out afresh in each turn, because the resize below may move the buffer; total_out
        // keeps counting across the calls.
        z.next_out = reinterpret_cast<Bytef *>(piece.compressed.data()) + z.total_out;
        z.avail_out = uInt(piece.compressed.size() - qsizetype(z.total_out));
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // The last piece is done at Z_STREAM_END. For a flushed piece, room left over shows that
        // no output is still held back, while a buffer filled to the end calls for another turn.
        if ((last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_out > 0)) || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        piece.compressed.resize(piece.compressed.size() * 2); // out of room: go on in a larger buffer
    }
    piece.compressed.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return piece;
}

// Text for XML: markup characters as entities; control characters, which XML cannot carry, as
// _xHHHH_ as spreadsheet programs read them (a CR too, which XML readers would turn into LF).
void appendEscaped(QByteArray &out, const QString &text)
{
    // The cut comes before the escaping, so an entity is never split and the added characters do
    // not count towards the limit.
    const QByteArray utf8 = text.left(XlsxSheetWriter::kMaxTextLength).toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // The cast matters where char is signed: bytes of a multi-byte UTF-8 character are
            // 0x80 or more and would otherwise look negative, hence below 0x20.
            if (quint8(c) < 0x20 && c != '\t' && c != '\n') {
                char code[8];
                std::snprintf(code, sizeof code, "_x%04X_", unsigned(quint8(c)));
                out += code;
            } else {
                out += c;
            }
        }
    }
}

// Counts in letters without a zero, which is why 1 is taken off before each division. Column 0 is
// A and 25 is Z; for 27, n is 28, giving B, then n becomes 1, giving A in front: AB.
QByteArray columnName(int column)
{
    QByteArray name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Spreadsheets store a date as a day number. Counted from 30 December 1899, 1 January 2000 is day
// 36526.
qint64 excelDay(const QDate &date)
{
    return QDate(1899, 12, 30).daysTo(date);
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

const char kRootRels[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                         "Target=\"xl/workbook.xml\"/></Relationships>";

// The workbook text in begin refers to its sheet as rId1, and the targets must match the part
// names written there, so these change together.
const char kWorkbookRels[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" "
                             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                             "Target=\"worksheets/sheet1.xml\"/>"
                             "<Relationship Id=\"rId2\" "
                             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                             "Target=\"styles.xml\"/></Relationships>";

// Cell formats: 0 plain, 1 bold (the header), 2 date, 3 date and time.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

const char kSheetStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                           "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
const char kSheetEnd[] = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                         "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// The zip record's time and date: 1980-01-01 00:00, as for every part.
constexpr quint32 kDosTime = 0;
// Years since 1980 start at bit 9, the month at bit 5 and the day at bit 0, so the value is 33.
constexpr quint32 kDosDate = (0 << 9) | (1 << 5) | 1;

// With a descriptor, the flag 0x0008 tells readers that the checksum and sizes follow the data,
// and the caller passes zeros here. Without one they must be known beforehand.
QByteArray localHeader(const QByteArray &name, quint32 crc, qint64 compressed, qint64 size, bool descriptor)
{
    QByteArray h;
    putLe32(h, 0x04034b50);
    putLe16(h, 20);
    putLe16(h, descriptor ? 0x0008 : 0);
    putLe16(h, 8); // deflate
    putLe16(h, kDosTime);
    putLe16(h, kDosDate);
    putLe32(h, crc);
    putLe32(h, quint32(compressed));
    putLe32(h, quint32(size));
    putLe16(h, quint32(name.size()));
    putLe16(h, 0);
    return h + name;
}

} // namespace

// Threads may still be compressing when an export is abandoned; none of them should outlive the
// writer.
XlsxSheetWriter::~XlsxSheetWriter()
{
    for (std::future<Piece> &f : m_pending)
        f.wait();
    // Never committed here: an unfinished file is removed.
}

// Keeps the first message, as later failures may merely follow from it. The result is false, so
// callers can return it directly.
bool XlsxSheetWriter::fail(const QString &message)
{
    if (!m_failed)
        m_error = message;
    m_failed = true;
    return false;
}

// The file's bytes all pass through here, so m_offset is the position of the next one; the entries
// and the directory rely on that.
bool XlsxSheetWriter::writeBytes(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (m_file.write(bytes) != bytes.size())
        return fail(exportFileErrorText(m_file));
    m_offset += bytes.size();
    if (m_offset > kZipLimit)
        return fail(QStringLiteral("the spreadsheet would be larger than 4 GB"));
    return true;
}

bool XlsxSheetWriter::writeWhole(const char *name, const QByteArray &content)
{
    const Piece piece = compressPiece(content, true);
    Entry e;
    e.name = name;
    e.crc = piece.crc;
    e.compressedSize = piece.compressed.size();
    e.size = content.size();
    // Taken before the header is written, since the directory must point at the header's first
    // byte.
    e.offset = m_offset;
    m_entries << e;
    return writeBytes(localHeader(e.name, e.crc, e.compressedSize, e.size, false)) && writeBytes(piece.compressed);
}

bool XlsxSheetWriter::begin(const QString &sheetName, int columns)
{
    if (columns > kMaxColumns)
        return fail(QStringLiteral("more columns than a spreadsheet sheet holds (%1)").arg(kMaxColumns));
    // Unbuffered: the pieces are large, and a failed write is seen where it happens.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(exportFileErrorText(m_file));
    for (int c = 0; c < columns; ++c)
        m_columnNames << columnName(c);
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    appendEscaped(workbook, sheetName);
    workbook += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    if (!writeWhole("[Content_Types].xml", kContentTypes) || !writeWhole("_rels/.rels", kRootRels)
        || !writeWhole("xl/workbook.xml", workbook) || !writeWhole("xl/_rels/workbook.xml.rels", kWorkbookRels)
        || !writeWhole("xl/styles.xml", kStyles))
        return false;
    // The sheet's size is unknown until its last row, so its header carries zeros and finish adds
    // a descriptor. The entry joins m_entries only there, once writeReady has summed up the
    // checksum and sizes.
    m_sheetEntry.name = "xl/worksheets/sheet1.xml";
    m_sheetEntry.offset = m_offset;
    m_sheetEntry.descriptor = true;
    // This is the checksum of no data, the right start for combining those of the pieces.
    m_sheetEntry.crc = 0;
    if (!writeBytes(localHeader(m_sheetEntry.name, 0, 0, 0, true)))
        return false;
    m_sheet.reserve(kPieceSize + 64 * 1024);
    m_sheet += kSheetStart;
    return true;
}

bool XlsxSheetWriter::beginRow()
{
    if (m_row >= kMaxRows)
        return fail(QStringLiteral("more rows than a spreadsheet sheet holds (%1)").arg(kMaxRows));
    ++m_row;
    m_rowNumber = QByteArray::number(m_row);
    m_sheet += "<row r=\"";
    m_sheet += m_rowNumber;
    m_sheet += "\">";
    m_inRow = true;
    return true;
}

void XlsxSheetWriter::endRow()
{
    m_sheet += "</row>";
    m_inRow = false;
    // The size is looked at only between rows, so a piece holds whole rows and can run past 1 MiB;
    // the reserved 64 KiB on top leave room for that.
    if (m_sheet.size() >= kPieceSize)
        flushSheet(false);
}

// The attributes are pasted in as given, so they must be empty or begin with a space. The column
// must be below the count given to begin, and beginRow must have set the row number: column 1 in
// row 7 is B7.
void XlsxSheetWriter::cellStart(int column, const char *attributes)
{
    m_sheet += "<c r=\"";
    m_sheet += m_columnNames.at(column);
    m_sheet += m_rowNumber;
    m_sheet += '"';
    m_sheet += attributes;
    m_sheet += '>';
}

// An empty text makes no cell, which also allows front and back below. The text is stored in the
// cell itself, so no table of shared strings has to be collected while rows stream by.
void XlsxSheetWriter::addText(int column, const QString &text, bool bold)
{
    if (text.isEmpty())
        return;
    cellStart(column, bold ? " s=\"1\" t=\"inlineStr\"" : " t=\"inlineStr\"");
    const bool preserve = text.front().isSpace() || text.back().isSpace();
    m_sheet += preserve ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    appendEscaped(m_sheet, text);
    m_sheet += "</t></is></c>";
}

void XlsxSheetWriter::addNumber(int column, double value)
{
    if (std::isfinite(value))
        numberCell(column, "", value);
}

// The value stays a qint64 down to its digits; a detour through double could alter values beyond
// 2^53.
void XlsxSheetWriter::addInteger(int column, qint64 value)
{
    numberCell(column, "", value);
}

void XlsxSheetWriter::addDate(int column, const QDate &date)
{
    if (date.isValid())
        numberCell(column, " s=\"2\"", excelDay(date));
}

void XlsxSheetWriter::addDateTime(int column, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return;
    // The time becomes a fraction of the day: 1 January 2000 at 18:00 is 36526 + 64800 / 86400 =
    // 36526.75. Milliseconds are dropped, and the clock time is taken without zone conversion.
    const QTime t = dateTime.time();
    const double value = double(excelDay(dateTime.date())) + (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
    numberCell(column, " s=\"3\"", value);
}

// to_chars ignores the locale, so the decimal sign is a point, and it gives the shortest digits
// that read back as the same double. It adds no closing zero, hence the append by length.
template <typename Number>
void XlsxSheetWriter::numberCell(int column, const char *attributes, Number value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    cellStart(column, attributes);
    m_sheet += "<v>";
    m_sheet.append(digits, end - digits);
    m_sheet += "</v></c>";
}

// Hands the sheet text gathered so far to a compressing thread; writes out the pieces that are
// done, waiting for the oldest while too many are under way.
void XlsxSheetWriter::flushSheet(bool last)
{
    // The swap empties m_sheet, and the text then moves into the task, so the thread shares no
    // buffer with the rows that follow.
    QByteArray input;
    input.swap(m_sheet);
    m_sheet.reserve(kPieceSize + 64 * 1024);
    // The async policy is needed: a deferred task would never report ready to the poll in
    // writeReady.
    m_pending.push_back(
        std::async(std::launch::async, [input = std::move(input), last] { return compressPiece(input, last); }));
    const unsigned cores = std::thread::hardware_concurrency();
    // One core is left for the caller, within bounds of 1 and 4: 8 cores allow 4 pieces, 3 allow
    // 2, and an unknown count (0) allows 1. This also limits the sheet text held in memory.
    writeReady(size_t(qBound(1U, cores > 1 ? cores - 1 : 1U, 4U)));
}

// Writes finished pieces in order until at most `keep` are under way.
bool XlsxSheetWriter::writeReady(size_t keep)
{
    // Above the limit get blocks until the front piece is done; otherwise only a finished one is
    // taken. Looking at the front alone keeps the order, even when a later piece is ready first.
    while (
        m_pending.size() > keep
        || (!m_pending.empty() && m_pending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        const Piece piece = m_pending.front().get();
        m_pending.pop_front();
        m_sheetEntry.crc = quint32(crc32_combine(m_sheetEntry.crc, piece.crc, z_off_t(piece.size)));
        m_sheetEntry.size += piece.size;
        m_sheetEntry.compressedSize += piece.compressed.size();
        if (!writeBytes(piece.compressed))
            return false;
    }
    return !m_failed;
}

bool XlsxSheetWriter::finish()
{
    if (m_inRow)
        endRow();
    m_sheet += kSheetEnd;
    flushSheet(true);
    // A limit of 0 drains the queue, so the sheet's checksum and both its sizes are final
    // afterwards.
    if (!writeReady(0))
        return false;
    // writeBytes limits only what reaches the file; repetitive rows may compress well below 4 GB
    // while their plain size no longer fits the 32-bit field.
    if (m_sheetEntry.size > kZipLimit)
        return fail(QStringLiteral("the spreadsheet would be larger than 4 GB"));
    QByteArray descriptor;
    putLe32(descriptor, 0x08074b50);
    putLe32(descriptor, m_sheetEntry.crc);
    putLe32(descriptor, quint32(m_sheetEntry.compressedSize));
    putLe32(descriptor, quint32(m_sheetEntry.size));
    if (!writeBytes(descriptor))
        return false;
    m_entries << m_sheetEntry;

    const qint64 directoryStart = m_offset;
    QByteArray directory;
    // Repeats what each local header said, except that the sheet now has its real checksum and
    // sizes. The offsets let a reader find a part without going through the file.
    for (const Entry &e : std::as_const(m_entries)) {
        putLe32(directory, 0x02014b50);
        putLe16(directory, 20);
        putLe16(directory, 20);
        putLe16(directory, e.descriptor ? 0x0008 : 0);
        putLe16(directory, 8);
        putLe16(directory, kDosTime);
        putLe16(directory, kDosDate);
        putLe32(directory, e.crc);
        putLe32(directory, quint32(e.compressedSize));
        putLe32(directory, quint32(e.size));
        putLe16(directory, quint32(e.name.size()));
        putLe16(directory, 0); // extra
        putLe16(directory, 0); // comment
        putLe16(directory, 0); // disk
        putLe16(directory, 0); // internal attributes
        putLe32(directory, 0); // external attributes
        putLe32(directory, quint32(e.offset));
        directory += e.name;
    }
    QByteArray end;
    putLe32(end, 0x06054b50);
    putLe16(end, 0);
    putLe16(end, 0);
    // The count is six here, the five fixed parts and the sheet. It is given twice, for this disk
    // and for the whole archive, which are the same in an undivided zip.
    putLe16(end, quint32(m_entries.size()));
    putLe16(end, quint32(m_entries.size()));
    putLe32(end, quint32(directory.size()));
    putLe32(end, quint32(directoryStart));
    putLe16(end, 0);
    if (!writeBytes(directory + end))
        return false;
    // Only now does the file take the target's place; the earlier returns leave the target as it
    // was.
    if (!m_file.commit())
        return fail(exportFileErrorText(m_file));
    return true;
}

} // namespace kolvane
