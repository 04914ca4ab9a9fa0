#pragma once

#include <QList>
#include <QString>

#include <Qt>

namespace kolvane {

class SettingsStore;

// Column kind codes of the result lists.
enum ColumnKind : int {
    KindArtist = 1,
    KindTitle = 2,
    KindAlbum = 3,
    KindComposer = 4,
    KindYear = 5,
    KindTrack = 6,
    KindComment = 7,
    KindGenre = 8,
    KindEncoder = 9,
    KindCopyright = 10,
    KindLanguage = 11,
    KindLength = 12,
    KindLink = 13,
    KindFrequency = 14,
    KindSize = 15,
    KindLabel = 16,
    KindSerialNo = 17,
    KindBitRate = 18,
    KindDateAdded = 19,
    KindPath = 20,
    KindDriveLetter = 24,
    KindPosition = 25,
    KindFileDate = 26,
};

// Top level of a list: flat, or a tree grouped by artist, album or genre.
enum TopLevelKind : int { TopFlat = -1, TopArtist = KindArtist, TopAlbum = KindAlbum, TopGenre = KindGenre };

enum class SortType { Text, Number, Float, Date };

// One header section of a result list.
struct ListColumn {
    int kind = 0;
    bool choosable = true;
    QString caption;
    int width = 0; // pixels; 0 = sizes itself to the list's width
    Qt::Alignment alignment = Qt::AlignLeft;
    SortType sortType = SortType::Text;
    bool visible = true;
    QString settingKey; // FIELD_... or empty
    QString widthKey;   // the setting that keeps the width the user gave the column
};

// Fixed facts of one column kind.
struct ColumnSpec {
    int kind;
    const char *caption;
    int width;
    bool centred;
    SortType sortType;
    bool initiallyVisible;
    const char *settingKey;    // nullptr: not stored
    const char *archiveColumn; // the maindata column it shows, nullptr for computed columns
    const char *widthKey;      // the setting of the width the user gave columns of this kind
};

// The column description of a kind, or nullptr for an unknown kind.
const ColumnSpec *columnSpec(int kind);

// Whether a column set ends with the POS column (the members of a collection).
enum class PositionColumn { Without, With };

// The full column set for a top level, without reading any setting: the leading columns of the
// top level, then the fixed order; POS at the end with PositionColumn::With.
QList<ListColumn> defaultColumns(int topLevelKind, PositionColumn position);

// The FIELD_* keys in the order in which they are read.
const QList<QString> &visibilityReadingOrder();

// Applies the stored FIELD_* values; the first missing value ends the reading.
void loadColumnVisibility(QList<ListColumn> &columns, const SettingsStore &settings);
// Writes FIELD_* for every column that has a key; false (and the message reported) on failure.
bool saveColumnVisibility(const QList<ListColumn> &columns, SettingsStore &settings);

// defaultColumns followed by loadColumnVisibility.
QList<ListColumn> buildColumns(int topLevelKind, PositionColumn position, const SettingsStore *settings);

// Index of the column of that kind, or -1.
int sectionOfKind(const QList<ListColumn> &columns, int kind);

} // namespace kolvane
