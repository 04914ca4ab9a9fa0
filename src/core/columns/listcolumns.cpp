/*
 * Builds the column sets of the result lists from one static table and keeps their visibility in
 * the settings. defaultColumns picks the leading kinds for the top level, adds the fixed trailing
 * order and turns each kind into a ListColumn through makeColumn, which copies its facts from
 * kSpecs. buildColumns then lays the stored visibility over those defaults. Loading goes key by
 * key in a fixed order and stops at the first gap, so the order of the keys matters as much as
 * their names.
 */
#include "columns/listcolumns.h"

#include "settings/settingsstore.h"

namespace kolvane {

namespace {

// Every column kind with its caption, width (0 = auto), alignment, sort type, initial
// visibility, setting key, archive column and width setting.
const ColumnSpec kSpecs[] = {
    {KindArtist, "Artist", 0, false, SortType::Text, true, "FIELD_ARTIST", "dArtist", "COLUMN_WIDTH_ARTIST"},
    {KindTitle, "Title", 0, false, SortType::Text, true, "FIELD_TITLE", "dTitle", "COLUMN_WIDTH_TITLE"},
    {KindAlbum, "Album", 0, false, SortType::Text, true, "FIELD_ALBUM", "dAlbum", "COLUMN_WIDTH_ALBUM"},
    {KindBitRate, "Bit rate", 70, true, SortType::Number, true, "FIELD_BITRATE", "dMPEGBitrate",
     "COLUMN_WIDTH_BITRATE"},
    {KindComposer, "Composer", 0, false, SortType::Text, true, "FIELD_COMPOSER", "dComposer", "COLUMN_WIDTH_COMPOSER"},
    {KindComment, "Comment", 0, false, SortType::Text, true, "FIELD_COMMENT", "dComment", "COLUMN_WIDTH_COMMENT"},
    {KindCopyright, "Copyright", 0, false, SortType::Text, false, "FIELD_COPYRIGHT", "dCopyright",
     "COLUMN_WIDTH_COPYRIGHT"},
    {KindDateAdded, "Date added", 70, true, SortType::Date, true, "FIELD_ADDEDDATE", "dDateAdded",
     "COLUMN_WIDTH_DATE_ADDED"},
    {KindDriveLetter, "Drive letter", 70, true, SortType::Text, true, "FIELD_DRIVELETTER", nullptr,
     "COLUMN_WIDTH_DRIVE_LETTER"},
    {KindEncoder, "Encoder", 0, false, SortType::Text, false, "FIELD_ENCODER", "dEncoder", "COLUMN_WIDTH_ENCODER"},
    {KindPath, "Filename", 0, false, SortType::Text, true, "FIELD_PATH", "dPath", "COLUMN_WIDTH_PATH"},
    {KindFileDate, "File date", 70, true, SortType::Date, true, nullptr, "dFileDate", "COLUMN_WIDTH_FILE_DATE"},
    {KindGenre, "Genre", 0, false, SortType::Text, true, "FIELD_GENRE", "dGenre", "COLUMN_WIDTH_GENRE"},
    {KindLanguage, "Language", 0, false, SortType::Text, false, "FIELD_LANGUAGE", "dLanguage", "COLUMN_WIDTH_LANGUAGE"},
    // Sorted by the number of seconds: the text "100:00" must not sort before "62:05".
    {KindLength, "Length (m:s)", 80, true, SortType::Float, true, "FIELD_LENGTH", "dLength", "COLUMN_WIDTH_LENGTH"},
    {KindLink, "Link", 0, false, SortType::Text, false, "FIELD_LINK", "dLink", "COLUMN_WIDTH_LINK"},
    {KindFrequency, "Sample rate (Hz)", 90, true, SortType::Number, true, "FIELD_FREQUENCY", "dMPEGFrequency",
     "COLUMN_WIDTH_FREQUENCY"},
    {KindSerialNo, "Serialno. media", 80, true, SortType::Text, true, "FIELD_SERIALNO", "dDriveSerialNumber",
     "COLUMN_WIDTH_SERIALNO"},
    {KindSize, "Size (KB)", 60, true, SortType::Number, true, "FIELD_SIZE", "dFileSize", "COLUMN_WIDTH_SIZE"},
    {KindTrack, "Track", 50, true, SortType::Number, false, "FIELD_TRACK", "dTrack", "COLUMN_WIDTH_TRACK"},
    {KindLabel, "Volume label", 80, false, SortType::Text, true, "FIELD_LABEL", "dDriveLabel", "COLUMN_WIDTH_LABEL"},
    {KindYear, "Year", 50, true, SortType::Number, true, "FIELD_YEAR", "dYear", "COLUMN_WIDTH_YEAR"},
    {KindPosition, "POS", 90, true, SortType::Float, false, nullptr, "dPosition", "COLUMN_WIDTH_POS"},
};

// The columns after the leading ones, in creation order.
const int kTrailingOrder[] = {KindBitRate,     KindComposer, KindComment, KindCopyright, KindDateAdded,
                              KindDriveLetter, KindEncoder,  KindPath,    KindFileDate,  KindGenre,
                              KindLanguage,    KindLength,   KindLink,    KindFrequency, KindSerialNo,
                              KindSize,        KindTrack,    KindLabel,   KindYear};

// The kind must have an entry in kSpecs, because the result of columnSpec is used without a null
// test. The kinds that defaultColumns passes in all have one; a kind added to a leading list or to
// kTrailingOrder needs its kSpecs entry too.
ListColumn makeColumn(int kind)
{
    const ColumnSpec *spec = columnSpec(kind);
    ListColumn c;
    c.kind = kind;
    c.choosable = kind != KindPosition;
    c.caption = QString::fromLatin1(spec->caption);
    c.width = spec->width;
    c.alignment = spec->centred ? Qt::AlignHCenter : Qt::AlignLeft;
    c.sortType = spec->sortType;
    c.visible = spec->initiallyVisible;
    // File date and POS have no key. Their settingKey stays empty, so loading and saving pass over
    // them and they keep the initial visibility of the table: File date shown, POS hidden.
    if (spec->settingKey)
        c.settingKey = QString::fromLatin1(spec->settingKey);
    c.widthKey = QString::fromLatin1(spec->widthKey);
    return c;
}

} // namespace

const ColumnSpec *columnSpec(int kind)
{
    // The returned pointer refers to the static table, so it stays valid for the whole run and
    // must not be deleted.
    for (const ColumnSpec &s : kSpecs) {
        if (s.kind == kind)
            return &s;
    }
    return nullptr;
}

QList<ListColumn> defaultColumns(int topLevelKind, PositionColumn position)
{
    QList<int> leading;
    // The grouping kind comes first in its own layout. TopFlat and any other value take the
    // default order of artist, title, album.
    switch (topLevelKind) {
    case TopArtist:
        leading = {KindArtist, KindAlbum, KindTitle};
        break;
    case TopAlbum:
        leading = {KindAlbum, KindArtist, KindTitle};
        break;
    case TopGenre:
        leading = {KindGenre, KindArtist, KindTitle, KindAlbum};
        break;
    default:
        leading = {KindArtist, KindTitle, KindAlbum};
        break;
    }
    QList<ListColumn> columns;
    for (int kind : leading)
        columns.append(makeColumn(kind));
    for (int kind : kTrailingOrder) {
        // Genre is the only leading kind that is also in kTrailingOrder, so without this test a
        // list grouped by genre would show it twice. With it, every layout has 22 columns before
        // POS: 3 leading and 19 trailing, or 4 and 18 for genre.
        if (kind == KindGenre && topLevelKind == TopGenre)
            continue;
        columns.append(makeColumn(kind));
    }
    // POS goes last, so the sections of the other columns are the same with and without it.
    if (position == PositionColumn::With)
        columns.append(makeColumn(KindPosition));
    return columns;
}

const QList<QString> &visibilityReadingOrder()
{
    // These are the 21 keys found in kSpecs, and each needs to be here for its column to be
    // loaded. A new key is best added at the end: in the middle, settings saved before it existed
    // would lack it, and loadColumnVisibility would ignore every key after it.
    static const QList<QString> order = {
        QStringLiteral("FIELD_ARTIST"),      QStringLiteral("FIELD_TITLE"),    QStringLiteral("FIELD_ALBUM"),
        QStringLiteral("FIELD_COMPOSER"),    QStringLiteral("FIELD_YEAR"),     QStringLiteral("FIELD_TRACK"),
        QStringLiteral("FIELD_COMMENT"),     QStringLiteral("FIELD_GENRE"),    QStringLiteral("FIELD_ENCODER"),
        QStringLiteral("FIELD_COPYRIGHT"),   QStringLiteral("FIELD_LANGUAGE"), QStringLiteral("FIELD_LINK"),
        QStringLiteral("FIELD_SIZE"),        QStringLiteral("FIELD_LABEL"),    QStringLiteral("FIELD_SERIALNO"),
        QStringLiteral("FIELD_DRIVELETTER"), QStringLiteral("FIELD_BITRATE"),  QStringLiteral("FIELD_ADDEDDATE"),
        QStringLiteral("FIELD_PATH"),        QStringLiteral("FIELD_LENGTH"),   QStringLiteral("FIELD_FREQUENCY"),
    };
    return order;
}

void loadColumnVisibility(QList<ListColumn> &columns, const SettingsStore &settings)
{
    for (const QString &key : visibilityReadingOrder()) {
        const std::optional<int> value = settings.readInt(key);
        // Values applied before the gap stay in force. If FIELD_YEAR is missing, artist, title,
        // album and composer take their stored values, while the keys from FIELD_TRACK on keep the
        // visibility the columns came with.
        if (!value)
            return;
        // The column is found by its key and not by its position, since the order of the columns
        // differs between top levels. Any nonzero value shows it.
        for (ListColumn &c : columns) {
            if (c.settingKey == key)
                c.visible = *value != 0;
        }
    }
}

bool saveColumnVisibility(const QList<ListColumn> &columns, SettingsStore &settings)
{
    QList<SettingValue> values;
    // The values are gathered first and handed over in a single call. A set from defaultColumns
    // carries all 21 keys, so once it has been written in full a later load finds no gap; a
    // shortened list could leave one.
    for (const ListColumn &c : columns) {
        if (!c.settingKey.isEmpty())
            values.append({c.settingKey, c.visible});
    }
    return settings.writeValues(values, SettingsStore::writeFailureMessage(QStringLiteral("visible fields")));
}

QList<ListColumn> buildColumns(int topLevelKind, PositionColumn position, const SettingsStore *settings)
{
    QList<ListColumn> columns = defaultColumns(topLevelKind, position);
    // A null settings pointer is allowed and leaves the initial visibility of the table.
    if (settings)
        loadColumnVisibility(columns, *settings);
    return columns;
}

int sectionOfKind(const QList<ListColumn> &columns, int kind)
{
    // The index depends on the layout: KindAlbum is at 2 in a flat list, 1 under artist, 0 under
    // album and 3 under genre. Look it up again after the columns are rebuilt.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].kind == kind)
            return i;
    }
    return -1;
}

} // namespace kolvane
