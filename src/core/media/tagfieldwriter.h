#pragma once

#include "media/mediarecords.h"

#include "settings/generalsettings.h"

#include <QString>
#include <QStringList>

namespace kolvane {

// Why a track number cannot go into a tag kind ("Track 300 does not fit the Id3v1 tag: it holds
// track numbers up to 255."); empty when it fits. ID3v1 and APE keep the track in one byte.
QString trackLimitError(int tagType, int track);

// Writes all fields (fieldName empty) or only the one stored in the named column ("dTitle", any
// case) of `info` into one tag kind of the file. With ReadFirst::Yes the file's tag is read first,
// so the fields not written keep their values.
enum class ReadFirst { No, Yes };
bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QString &fieldName,
                    ReadFirst readFirst, QString *error = nullptr);

// The same for several named fields at once (empty: all fields). After the write the tag is read
// back and each written field compared with what was meant; a difference is a failure.
bool writeTagFields(const QString &path, int tagType, const TagFields &info, const QStringList &fieldNames,
                    ReadFirst readFirst, QString *error = nullptr);

// Writes the named fields (empty: all) of `info` into tag kind `tagType` of the file, read first.
// A file that does not hold that tag yet gets it whole: the fields not named are those the file
// is read with (readFieldsAsAdded), so that no value its row showed is lost; `filledFrom` then
// receives the tag kind they came from (TagNone otherwise). Another tag kept in step with the
// written one (an MP3 file's APE tag) takes only the named fields.
bool writeFieldsCompletingTag(const QString &path, int tagType, const GeneralSettings &settings, const TagFields &info,
                              const QStringList &fieldNames, int *filledFrom = nullptr, QString *error = nullptr);

} // namespace kolvane
