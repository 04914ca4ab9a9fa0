/*
 * Draws a table onto A4 pages with a QPainter on a QPdfWriter that writes to a QSaveFile. begin
 * sets up that chain, addRow holds rows back until layOut has derived the column widths from them,
 * and finish draws the footer and closes the chain from the painter down to the file. m_y is the
 * top of the next free line; drawing moves it down and a new page puts it back to 0. begin must
 * come first, since the other calls use its painter and fields.
 */
#include "pdftableexporter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

namespace kolvane {

namespace {

class PdfExporter : public TableExporter
{
public:
    PdfExporter(const QString &path, const ExportOptions &options) : m_file(path), m_options(options) {}

    // An exporter dropped before finish destroys its QSaveFile without a commit, which leaves a
    // file already at the path as it was.
    ~PdfExporter() override
    {
        if (m_painter.isActive())
            m_painter.end();
    }

    bool begin(const QList<ExportField> &fields) override
    {
        m_fields = fields;
        if (!m_file.open(QIODevice::WriteOnly))
            return fail(exportFileErrorText(m_file));
        m_writer = std::make_unique<QPdfWriter>(&m_file);
        // The margins are in points, the default unit of QPageLayout: of A4's 842 by 595 points
        // 818 by 571 remain, about 3408 by 2379 units at 300 dpi. Layout and resolution are set
        // before the painter begins, so the first page has them.
        m_writer->setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12)));
        m_writer->setResolution(300);
        m_writer->setCreator(QStringLiteral("Kolvane"));
        m_writer->setTitle(m_options.title.isEmpty() ? m_options.tableName : m_options.title);
        if (!m_painter.begin(m_writer.get()))
            return fail(QStringLiteral("cannot write a PDF document"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7);
        m_painter.setFont(font);
        // Measured against the writer, because the font's height in units depends on its 300 dpi
        // and not on the screen's.
        m_lineHeight = QFontMetricsF(font, m_writer.get()).height() * 1.3;
        m_page = m_painter.viewport();
        m_y = 0;
        return true;
    }

    // The column widths come from the header and the first rows; until they are known the rows
    // wait (a few hundred at most).
    bool addRow(const ExportRow &row) override
    {
        QStringList cells;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // layOut reads cells.at(i) for each field, so a waiting row must have one cell per
            // field: a short row is filled up with empty cells and surplus values are dropped.
            QString text = i < row.size() ? exportCellText(row.at(i), m_options) : QString();
            // A line break would make drawText start a second line in a row that is one line high.
            text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells << text;
        }
        if (m_widths.isEmpty()) {
            m_waiting << cells;
            if (m_waiting.size() < 200)
                return true;
            layOut();
        }
        drawRow(cells, false);
        return true;
    }

    bool finish() override
    {
        // With fewer than 200 rows nothing has been drawn yet, and a table without rows still
        // needs its title and header.
        if (m_widths.isEmpty())
            layOut();
        if (!m_options.footer.isEmpty()) {
            newLineOrPage(false);
            m_painter.drawText(QRectF(0, m_y, m_page.width(), m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                               m_options.footer);
            m_y += m_lineHeight;
        }
        if (!m_painter.end())
            return fail(QStringLiteral("cannot finish the PDF document"));
        // The writer works on m_file, so it goes before commit, which closes the file and moves it
        // to its path.
        m_writer.reset();
        if (!m_file.commit())
            return fail(exportFileErrorText(m_file));
        return true;
    }

private:
    bool fail(const QString &message)
    {
        m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), message);
        return false;
    }

    void layOut()
    {
        const QFontMetricsF metrics(m_painter.font(), m_writer.get());
        QList<double> wanted;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            double w = m_options.header ? metrics.horizontalAdvance(m_fields.at(i).name) : 0.0;
            for (const QStringList &cells : std::as_const(m_waiting))
                w = std::max(w, metrics.horizontalAdvance(cells.at(i)));
            // The extra character width is the two half-character margins of drawRow, so a column
            // that gets what it wants has room for its longest value.
            wanted << w + metrics.averageCharWidth();
        }
        m_widths = fitColumnWidths(wanted, m_page.width());
        if (!m_options.title.isEmpty()) {
            QFont big = m_painter.font();
            big.setPointSizeF(12);
            big.setBold(true);
            const QFont normal = m_painter.font();
            m_painter.setFont(big);
            const double h = QFontMetricsF(big, m_writer.get()).height() * 1.5;
            m_painter.drawText(QRectF(0, 0, m_page.width(), h), Qt::AlignLeft | Qt::AlignVCenter, m_options.title);
            m_painter.setFont(normal);
            m_y = h;
        }
        drawHeader();
        for (const QStringList &cells : std::as_const(m_waiting))
            drawRow(cells, false);
        m_waiting.clear();
    }

    void drawHeader()
    {
        if (!m_options.header)
            return;
        QStringList names;
        for (const ExportField &f : std::as_const(m_fields))
            names << f.name;
        QFont bold = m_painter.font();
        bold.setBold(true);
        const QFont normal = m_painter.font();
        m_painter.setFont(bold);
        drawRow(names, true);
        m_painter.setFont(normal);
        m_painter.drawLine(QPointF(0, m_y), QPointF(m_page.width(), m_y));
    }

    void newLineOrPage(bool header)
    {
        if (m_y + m_lineHeight <= m_page.height())
            return;
        m_writer->newPage();
        m_y = 0;
        // A header row that lands on the new page is about to be drawn by its caller; drawing one
        // here too would print it twice.
        if (!header)
            drawHeader();
    }

    void drawRow(const QStringList &cells, bool header)
    {
        newLineOrPage(header);
        const QFontMetricsF metrics(m_painter.font(), m_writer.get());
        const double pad = metrics.averageCharWidth() / 2;
        double x = 0;
        for (qsizetype i = 0; i < cells.size() && i < m_widths.size(); ++i) {
            const double w = m_widths.at(i);
            const bool number = m_fields.at(i).type == ExportFieldType::Integer
                                || m_fields.at(i).type == ExportFieldType::Float;
            const QString shown = metrics.elidedText(cells.at(i), Qt::ElideRight, w - 2 * pad);
            m_painter.drawText(QRectF(x + pad, m_y, w - 2 * pad, m_lineHeight),
                               ((number && !header) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
            x += w;
        }
        m_y += m_lineHeight;
    }

    QSaveFile m_file;
    ExportOptions m_options;
    QList<ExportField> m_fields;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    QRect m_page;
    double m_lineHeight = 0;
    double m_y = 0;
    QList<double> m_widths;
    QList<QStringList> m_waiting;
};

} // namespace

// For wanted widths 100, 20 and 60 on 120 the total of 180 is too much. The 20 is within the first
// share of 40 and leaves 100; the 60 exceeds the next share of 50, so it and the 100 get 50 each,
// and the result is 50, 20, 50 in the original column order.
QList<double> fitColumnWidths(const QList<double> &wanted, double available)
{
    QList<double> widths = wanted;
    double total = 0;
    for (const double w : wanted)
        total += w;
    if (total <= available)
        return widths;
    // Hand out the room from the narrowest column up: a column that wants no more than an even
    // share of what is left takes what it wants; the rest share what remains evenly.
    QList<qsizetype> order(wanted.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return wanted.at(a) < wanted.at(b); });
    double left = std::max(available, 0.0);
    qsizetype next = 0;
    for (; next < order.size(); ++next) {
        const double share = left / double(order.size() - next);
        const double w = wanted.at(order.at(next));
        // The columns still to come want at least as much as this one, so none of them would fit
        // an even share either.
        if (w > share)
            break;
        left -= w;
    }
    // Rounding may let the loop take all columns; the check then avoids a division by zero.
    const double share = next < order.size() ? left / double(order.size() - next) : 0.0;
    for (; next < order.size(); ++next)
        widths[order.at(next)] = share;
    return widths;
}

std::unique_ptr<TableExporter> createPdfExporter(const QString &path, const ExportOptions &options)
{
    return std::make_unique<PdfExporter>(path, options);
}

std::unique_ptr<TableExporter> createAnyFileExporter(ExportFormat format, const QString &path,
                                                     const ExportOptions &options)
{
    if (format == ExportFormat::Pdf)
        return createPdfExporter(path, options);
    return createFileExporter(format, path, options);
}

} // namespace kolvane
