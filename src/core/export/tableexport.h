#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QFileDevice;
class QIODevice;

namespace kolvane {

// The file formats a table is exported to. PDF is written by the PDF exporter of the desktop
// library (it needs QtGui); every other format is written here.
enum class ExportFormat { Text, Html, Xml, Json, Xlsx, Pdf };

// The format of a name as given on a command line ("csv", "html", ...), or false.
bool exportFormatFromName(const QString &name, ExportFormat *format);
// The usual file-name extension of a format ("csv", "html", ...).
QString exportFormatExtension(ExportFormat format);

// The type of one field of an exported table.
enum class ExportFieldType { Text, Integer, Float, Date, DateTime };

struct ExportField {
    QString name; // the column's caption
    ExportFieldType type = ExportFieldType::Text;
};

// One record: a value per field in field order. A null QVariant is a field without a value;
// Integer fields hold qint64, Float double, Date QDate, DateTime QDateTime, Text QString.
using ExportRow = QList<QVariant>;

// What the formats that have them write besides the records.
struct ExportOptions {
    bool header = true;     // a first row of the field names
    QString title;          // a title line before the table (HTML, PDF); empty for none
    QString footer;         // a line after the table (HTML, PDF); empty for none
    QChar separator = u','; // the delimited text's field separator
    bool crlf = true;       // delimited text: records end with CR LF, else LF
    QString tableName = QStringLiteral("MyAudioFilesTable"); // XML root element, sheet name
    QString dateFormat = QStringLiteral("dd.MM.yyyy");       // dates in text, HTML and PDF
    QString timeFormat = QStringLiteral("hh:mm:ss");
};

// Writes a table record by record, so that any number of rows passes without being held.
// Call begin once, addRow for each record, then finish; after a false return the output is
// abandoned (a file being written is removed, an existing file of that name is untouched).
class TableExporter
{
public:
    virtual ~TableExporter();
    virtual bool begin(const QList<ExportField> &fields) = 0;
    virtual bool addRow(const ExportRow &row) = 0;
    virtual bool finish() = 0;
    QString errorString() const { return m_error; }

protected:
    QString m_error; // NOLINT(readability-identifier-naming): a member, named as members are
};

// An exporter of a text format (Text, Html, Xml, Json) writing to an open device, or nullptr for
// the other formats. Nothing is committed or closed: the caller owns the device.
std::unique_ptr<TableExporter> createDeviceExporter(ExportFormat format, QIODevice *device,
                                                    const ExportOptions &options);

// An exporter writing a file: the whole file appears at `path` only when finish succeeds. Every
// format but Pdf; nullptr for Pdf.
std::unique_ptr<TableExporter> createFileExporter(ExportFormat format, const QString &path,
                                                  const ExportOptions &options);

// What a failed write says: "the disk is full" when the disk (or the user's quota) has no room
// left, the system's words for any other errno value.
QString exportWriteErrorText(int error);
// The same for a file whose write failed (its error() and errorString()).
QString exportFileErrorText(const QFileDevice &file);

// The text of a value as text, HTML and PDF show it (no thousand separators).
QString exportCellText(const QVariant &value, const ExportOptions &options);

} // namespace kolvane
