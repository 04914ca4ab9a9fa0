#pragma once

// kolvane-cli show: what the readers find in a file, one section per tag or stream header.
// Each format has one function that fills a ShowReport; the command prints the reports as
// text or JSON. To add a format: write its function (show_<format>.cpp) and add a line to
// kShowFormats in cmd_show.cpp.

#include <QList>
#include <QString>
#include <QVariant>

#include "media/filerowreader.h"
#include "volumes/presentvolumes.h"

namespace kolvane::tags {
class Id3v1Tag;
class Id3v2Tag;
class ApeTag;
} // namespace kolvane::tags

namespace kolvane::cli {

struct ShowField {
    QString name;
    QVariant value; // QString, bool, an integer or a double
};

struct ShowSection {
    QString title;
    QList<ShowField> fields;

    void add(const QString &name, const QVariant &value) { fields.append({name, value}); }
};

struct ShowReport {
    QString format; // "MP3", ...
    QList<ShowSection> sections;
    QString error; // set when the file could not be read
};

// Fills the report of one file; false (with report.error set) when the file cannot be read.
using ShowReader = bool (*)(const QString &path, ShowReport &report);

// The sections of the two ID3 tags, shared by every format that carries them.
ShowSection id3v2Section(const tags::Id3v2Tag &tag);
ShowSection id3v1Section(const tags::Id3v1Tag &tag);

// The APE tag's section (Monkey's Audio and MP3 files).
ShowSection apeSection(const tags::ApeTag &tag);

// A text value as shown: very long values (embedded pictures) are cut, with their length said.
QString shownValue(const QString &text);

// One function per format.
bool showMpegFile(const QString &path, ShowReport &report);
bool showMonkeyFile(const QString &path, ShowReport &report);
bool showWavFile(const QString &path, ShowReport &report);
bool showOggFile(const QString &path, ShowReport &report);

// The values the media layer would store for a file: the user's tag settings, the column widths
// of the archive (or of a new one), the present volumes.
struct RowShowContext {
    MediaRowContext media;
    PresentVolumes drives;
};
RowShowContext rowShowContext(const QString &archivePath);
// Appends the "Archive row" section (every column, with the disk identifier, the path below the
// mount point and the drive type) for files of a format the archive takes.
void addArchiveRowSection(const QString &path, ShowReport &report, const RowShowContext &context);

} // namespace kolvane::cli
