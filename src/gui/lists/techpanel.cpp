/*
 * Turns the stream details of one archive row into caption/value pairs and shows them in a strip
 * of labels, with one prebuilt frame per supported format. The constructor builds the frames once
 * from the caption lists; after that showTechnicalPanel only changes value texts, visibility and
 * height. techPanelValues uses the same lists, so a value meets its caption by position alone, and
 * the format numbers in its switch must match those passed to makeSubPanel. m_visibleFormat
 * records which frame is up, and valueOf reads back from that one.
 */
#include "lists/techpanel.h"

#include "tags/monkeysaudiofile.h"
#include "tags/mpegframe.h"
#include "tags/wavfile.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kolvane::gui {

namespace {

// Without flag 4 the result is 0, whatever the peak. Flag 8 is tested before flag 1, so it decides
// the scale when both are set. With flags 4 and peak 16384 the scale is 32768 and the result 50.
double monkeyPeakPercent(int flags, int peak)
{
    if (!(flags & 4))
        return 0;
    const double fullScale = (flags & 8) ? 8388608.0 : (flags & 1) ? 128.0 : 32768.0;
    return peak / fullScale * 100.0;
}
QString yesNo(bool b)
{
    return b ? QStringLiteral("Yes") : QStringLiteral("No");
}
QString hz(int v)
{
    return QString::number(v) + QStringLiteral(" Hz");
}
QString seconds(double s)
{
    return QString::number(roundedSeconds(s)) + QStringLiteral(" seconds");
}

// The order of each list is also the order of the values in techPanelValues: a caption added,
// removed or moved here needs the same change there.
const QStringList kMpegCaptions = {"MPEG type", "Bit rate",  "Sample rate", "Channel mode", "Length", "Frames",
                                   "Original",  "Copyright", "CRC",         "Emphasis",     "Encoder"};
const QStringList kWavCaptions = {"Format", "Bits per sample",  "Sample rate", "Channel mode",
                                  "Length", "Bytes per second", "Block align"};
const QStringList kOggCaptions = {"Bit rate", "Sample rate", "Channel mode", "Length"};
const QStringList kMonkeyCaptions = {"Version", "Bits per sample", "Sample rate", "Channel mode",
                                     "Length",  "Samples",         "Frames",      "Peak level"};

} // namespace

qint64 roundedSeconds(double seconds)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4, where std::round would give 3 for 2.5.
    return static_cast<qint64>(std::nearbyint(seconds));
}

QList<QPair<QString, QString>> techPanelValues(const ListRow &r)
{
    QList<QString> values;
    QStringList captions;
    switch (r.format) {
    case 2:
        captions = kMpegCaptions;
        values = {tags::mpegVersionName(r.mpegVersion()) + QLatin1Char(' ') + tags::mpegLayerName(r.mpegLayer()),
                  QString::number(r.mpegBitRate),
                  hz(r.mpegFrequency),
                  tags::channelModeName(r.channelMode),
                  seconds(r.length),
                  QString::number(r.mpegFrames),
                  yesNo(r.mpegOriginal),
                  yesNo(r.mpegCopyright),
                  yesNo(r.mpegCrc),
                  tags::emphasisName(r.mpegEmphasis()),
                  r.mpegEncoder};
        break;
    case 5:
        captions = kWavCaptions;
        // The record has no separate fields for some of these values: mpegBitRate supplies the
        // bits per sample and mpegFrames the bytes per second.
        values = {tags::wavFormatName(r.wavFormatTag()),
                  QString::number(r.mpegBitRate),
                  hz(r.mpegFrequency),
                  tags::wavChannelName(r.channelMode),
                  seconds(r.length),
                  QString::number(r.mpegFrames),
                  QString::number(r.wavBlockAlign()) + QStringLiteral(" bytes")};
        break;
    case 11:
        captions = kOggCaptions;
        values = {QString::number(r.mpegBitRate), hz(r.mpegFrequency), tags::wavChannelName(r.channelMode),
                  seconds(r.length)};
        break;
    case 13:
        captions = kMonkeyCaptions;
        // Here mpegEncoder supplies the sample count as text. The peak is zero-padded to five
        // characters, so 5 shows as 05.00% and 100 as 100.00%, followed by the raw level.
        values = {tags::monkeyVersionText(r.apeVersion()),
                  QString::number(r.mpegBitRate),
                  hz(r.mpegFrequency),
                  tags::wavChannelName(r.channelMode),
                  seconds(r.length),
                  r.mpegEncoder,
                  QString::number(r.mpegFrames),
                  QString::asprintf("%05.2f", monkeyPeakPercent(r.apeFormatFlags(), r.apePeakLevel()))
                      + QStringLiteral("% - ") + QString::number(r.apePeakLevel())};
        break;
    default:
        return {};
    }
    QList<QPair<QString, QString>> out;
    // Bounded by the captions, so each case above must give at least as many values as its list
    // has captions.
    for (int i = 0; i < captions.size(); ++i)
        out.append(qMakePair(captions[i], values[i]));
    return out;
}

TechPanel::TechPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TechPanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panels = {makeSubPanel(2, 63, kMpegCaptions), makeSubPanel(5, 50, kWavCaptions),
                makeSubPanel(11, 48, kOggCaptions), makeSubPanel(13, 50, kMonkeyCaptions)};
    m_panels[0].frame->setObjectName(QStringLiteral("MpegPanel"));
    m_panels[1].frame->setObjectName(QStringLiteral("WavPanel"));
    m_panels[2].frame->setObjectName(QStringLiteral("OggVorbisPanel"));
    m_panels[3].frame->setObjectName(QStringLiteral("MonkeysAudioPanel"));
    for (const SubPanel &p : m_panels)
        layout->addWidget(p.frame);

    // The MPEG sub-panel's own menu hides the panel.
    QFrame *mpeg = m_panels[0].frame;
    mpeg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mpeg, &QWidget::customContextMenuRequested, this, [this, mpeg](const QPoint &pos) {
        QMenu menu;
        menu.addAction(QStringLiteral("&Hide encoding panel"), this, &TechPanel::hideRequested);
        menu.exec(mpeg->mapToGlobal(pos));
    });
    setFixedHeight(0);
    hide();
}

// The frame belongs to the panel and the labels to the frame, so Qt's parent tree deletes them;
// the returned SubPanel only points at them.
TechPanel::SubPanel TechPanel::makeSubPanel(int format, int height, const QStringList &captions)
{
    SubPanel p;
    p.format = format;
    p.height = height;
    p.frame = new QFrame(this);
    p.frame->setFixedHeight(height);
    auto *grid = new QGridLayout(p.frame);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    const int rows = height > 55 ? 4 : 3;
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions[i] + QLatin1Char(':'), p.frame);
        auto *value = new QLabel(p.frame);
        caption->setStyleSheet(QStringLiteral("color: teal;"));
        value->setStyleSheet(QStringLiteral("color: aqua;"));
        // Fills column by column, each caption/value pair taking two grid columns. With the 11
        // MPEG captions in 4 rows, index 10 lands in row 2, columns 4 and 5.
        const int row = i % rows;
        const int col = (i / rows) * 2;
        grid->addWidget(caption, row, col);
        grid->addWidget(value, row, col + 1);
        p.labels.append(qMakePair(caption, value));
    }
    // The empty column after the last value takes the spare width, which keeps the pairs packed to
    // the left and pushes the logo to the right edge.
    grid->setColumnStretch(grid->columnCount(), 1);
    auto *logo = new QLabel(QStringLiteral("Kolvane"), p.frame);
    logo->setStyleSheet(QStringLiteral("color: teal; font-weight: bold; font-style: italic;"));
    grid->addWidget(logo, 0, grid->columnCount(), rows, 1, Qt::AlignRight | Qt::AlignVCenter);
    p.frame->hide();
    return p;
}

void TechPanel::showTechnicalPanel(const std::optional<ListRow> &row, bool toggleDown)
{
    int height = 0;
    m_visibleFormat = 0;
    const QList<QPair<QString, QString>> values = (row && toggleDown) ? techPanelValues(*row)
                                                                      : QList<QPair<QString, QString>>();
    for (SubPanel &p : m_panels) {
        // Values are non-empty only when a row was given, so this test also guards the access to
        // row.
        const bool show = !values.isEmpty() && row->format == p.format;
        if (show) {
            for (int i = 0; i < p.labels.size() && i < values.size(); ++i)
                p.labels[i].second->setText(values[i].second);
            height = p.height;
            m_visibleFormat = p.format;
        }
        p.frame->setVisible(show);
    }
    setFixedHeight(height);
    setVisible(height > 0);
}

QString TechPanel::valueOf(const QString &caption) const
{
    for (const SubPanel &p : m_panels) {
        // Captions such as Length occur in several frames, and hidden frames keep their old texts,
        // so only the visible one may answer. With format 0 no frame matches and the result is
        // empty.
        if (p.format != m_visibleFormat)
            continue;
        for (const auto &pair : p.labels) {
            if (pair.first->text() == caption + QLatin1Char(':'))
                return pair.second->text();
        }
    }
    return {};
}

} // namespace kolvane::gui
