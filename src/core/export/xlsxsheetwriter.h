#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <QString>

#include <deque>
#include <future>

namespace kolvane {

// Writes a spreadsheet file (Office Open XML, ".xlsx") of one sheet, row by row, into a file that
// appears whole at its path only when finish succeeds. Only the current piece of the sheet is held:
// each megabyte of sheet text is compressed on a thread of its own (a few at a time) while the next
// one is written, and the compressed pieces go to the file in order as one deflate stream.
// Texts are inline strings, numbers plain values, dates day numbers with a date format; the header
// row is bold. No shared string table, no formats per cell.
class XlsxSheetWriter
{
public:
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxTextLength = 32767; // a cell holds at most this many characters

    explicit XlsxSheetWriter(const QString &path) : m_file(path) {}
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // Opens the file and writes the parts before the sheet; false with errorString() on failure.
    bool begin(const QString &sheetName, int columns);
    // Starts the next row; false when the sheet holds no more rows.
    bool beginRow();
    void endRow();
    // Cells of the current row, in column order; a column left out stays empty.
    void addText(int column, const QString &text, bool bold = false);
    void addNumber(int column, double value);
    void addInteger(int column, qint64 value);
    void addDate(int column, const QDate &date);
    void addDateTime(int column, const QDateTime &dateTime);
    // Writes the rest of the sheet and the directory, then gives the file its name.
    bool finish();

    qint64 rows() const { return m_row; }
    QString errorString() const { return m_error; }

    // A piece of the sheet's deflate stream.
    struct Piece {
        QByteArray compressed;
        quint32 crc = 0;
        qint64 size = 0; // uncompressed
    };

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 offset = 0;
        bool descriptor = false;
    };

    void cellStart(int column, const char *attributes);
    // A cell of a number (or a date as its day number) with the given style attributes.
    template <typename Number>
    void numberCell(int column, const char *attributes, Number value);
    void flushSheet(bool last);
    bool writeReady(size_t keep);
    bool writeBytes(const QByteArray &bytes);
    bool writeWhole(const char *name, const QByteArray &content);
    bool fail(const QString &message);

    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
    QList<QByteArray> m_columnNames; // "A", "B", ...
    QByteArray m_sheet;              // sheet text not yet compressed
    std::deque<std::future<Piece>> m_pending;
    QList<Entry> m_entries;
    Entry m_sheetEntry;
    qint64 m_offset = 0;
    qint64 m_row = 0;
    QByteArray m_rowNumber;
    bool m_inRow = false;
};

} // namespace kolvane
