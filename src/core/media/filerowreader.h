#pragma once

#include "media/mediarecords.h"

#include "archive/archiverow.h"
#include "archive/columnwidths.h"
#include "settings/generalsettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kolvane {

class Connection;

// What turning a file into a row needs from the program: the user's tag settings, the widths of
// the resizable columns, and the list of reachable computers (a network file adds its computer).
struct MediaRowContext {
    GeneralSettings settings = setGeneralDefaults();
    ColumnWidths widths;
    std::function<void(const QString &computer)> addComputer;
};

// The longest stored path, in characters.
inline constexpr int kMaxStoredPathLength = 230;

// Reads one tag kind of the file into `info` (not cleared first: fields the tag kind does not
// carry keep their values). True when the tag is present (Ogg comments: when the headers could
// be read).
bool readTagFields(const QString &path, int tagType, TagFields &info);

// The tag kinds a file's fields are read from when it is added, in the order they are tried: the
// first one the file holds gives every field. Empty for a file without tags.
QList<int> tagReadOrder(int format, const GeneralSettings &settings);

// Reads the tag fields as adding the file reads them (the first tag of tagReadOrder the file
// holds) into `info`; returns that tag kind, TagNone when the file holds none of them.
int readFieldsAsAdded(const QString &path, const GeneralSettings &settings, TagFields &info);

// The stream values and the tag fields of one file by its format. False when the stream cannot
// be read or is not valid; `error` then says why.
bool readMediaFile(const QString &path, int format, const GeneralSettings &settings, TagFields &comment,
                   StreamInfo &encoder, QString *error = nullptr);

// The row appendFileRow would append for a candidate, without touching the archive.
// False (with the reason in `error`) when the file cannot be read or its path is too long.
bool buildFileRow(const FoundFile &file, const MediaRowContext &context, ArchiveRow &row, QString *error = nullptr);

// Reads the file and appends its maindata row; true when a row was appended. Engine errors
// (DatabaseError) propagate, including the unique-index error of a file archived meanwhile.
bool appendFileRow(Connection &connection, const FoundFile &file, const MediaRowContext &context,
                   QString *error = nullptr);

// Reads the file of an archived row again: the row's tag and stream values, size and dates become
// what adding the file today would give (buildFileRow, so both read alike), while its identity,
// place, volume, group and date added stay. False, with the reason in `error`, when the file
// cannot be read or holds no valid stream; the row is then unchanged.
bool readFileIntoRow(const QString &fullPath, const MediaRowContext &context, ArchiveRow &row,
                     QString *error = nullptr);

} // namespace kolvane
