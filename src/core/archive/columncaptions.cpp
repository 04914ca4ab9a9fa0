/*
 * Translates user-facing captions into column names through one constant table, searched from the
 * front on each lookup. The table is built when first asked for and then shared, so references and
 * pointers into it stay valid while the program runs.
 */
#include "archive/columncaptions.h"

namespace kolvane {

namespace {

// The result points into the shared table, so the caller must not free it; null means no caption
// matched.
const ColumnCaption *find(const QString &caption)
{
    for (const ColumnCaption &c : columnCaptions()) {
        // The whole caption must match, apart from case: "bit RATE" finds dmpegbitrate, but
        // "Bitrate" finds nothing.
        if (c.caption.compare(caption, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace

const QList<ColumnCaption> &columnCaptions()
{
    // Initialized once, even when several threads make the first call together. Compare these
    // column names ignoring case: dpath here is dPath elsewhere.
    static const QList<ColumnCaption> captions{
        {QStringLiteral("dAlbum"), QStringLiteral("Album"), QLatin1Char('C')},
        {QStringLiteral("dArtist"), QStringLiteral("Artist"), QLatin1Char('C')},
        {QStringLiteral("dmpegbitrate"), QStringLiteral("Bit rate"), QLatin1Char('I')},
        {QStringLiteral("dComment"), QStringLiteral("Comment"), QLatin1Char('C')},
        {QStringLiteral("dComposer"), QStringLiteral("Composer"), QLatin1Char('C')},
        {QStringLiteral("dCopyright"), QStringLiteral("Copyright"), QLatin1Char('C')},
        {QStringLiteral("dDateAdded"), QStringLiteral("Date Added"), QLatin1Char('D')},
        {QStringLiteral("dEncoder"), QStringLiteral("Encoder"), QLatin1Char('C')},
        {QStringLiteral("dpath"), QStringLiteral("Filename"), QLatin1Char('C')},
        {QStringLiteral("dFileDate"), QStringLiteral("File date"), QLatin1Char('D')},
        {QStringLiteral("dGenre"), QStringLiteral("Genre"), QLatin1Char('C')},
        {QStringLiteral("dLanguage"), QStringLiteral("Language"), QLatin1Char('C')},
        {QStringLiteral("dLength"), QStringLiteral("Length (seconds)"), QLatin1Char('I')},
        {QStringLiteral("dLink"), QStringLiteral("Link"), QLatin1Char('C')},
        {QStringLiteral("dmpegfrequency"), QStringLiteral("Sample rate (hz)"), QLatin1Char('I')},
        {QStringLiteral("dDriveSerialNumber"), QStringLiteral("Serialno (media)"), QLatin1Char('C')},
        {QStringLiteral("dTitle"), QStringLiteral("Title"), QLatin1Char('C')},
        {QStringLiteral("dDriveLabel"), QStringLiteral("Volume label"), QLatin1Char('C')},
        {QStringLiteral("dTrack"), QStringLiteral("Track"), QLatin1Char('I')},
        {QStringLiteral("dYear"), QStringLiteral("Year"), QLatin1Char('I')},
    };
    return captions;
}

QString columnOfCaption(const QString &caption)
{
    const ColumnCaption *c = find(caption);
    // An unknown caption gives a null QString, for which isEmpty() is true.
    return c ? c->column : QString();
}

} // namespace kolvane
