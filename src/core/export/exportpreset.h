#pragma once

#include "export/tableexport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kolvane {

// The choices of an export kept under a name, to be used again on another list: the format (or
// the clipboard), every option of the formats, and the columns to write by their captions, in
// order (empty: every column of the table).
struct ExportPreset {
    QString name;
    ExportFormat format = ExportFormat::Text;
    bool toClipboard = false;
    ExportOptions options;
    QStringList columns;
};

// The preset as a small JSON document (UTF-8). A null title (not an empty one) is left
// out: the title then follows what is exported.
QByteArray exportPresetToJson(const ExportPreset &preset);

// Reads a document written by exportPresetToJson. A document without a name or with an
// unknown format is refused (false, with the reason); an option that is absent or of the wrong
// kind keeps its default, as settings do.
bool exportPresetFromJson(const QByteArray &json, ExportPreset *preset, QString *error);

// Removes from the preset the columns the table lacks (matched by caption), keeping the
// order of the rest; returns the removed captions.
QStringList keepTableColumns(ExportPreset &preset, const QList<ExportField> &fields);

// The saved presets: one JSON file per preset in one folder. A file's name is made
// from the preset's name with every character but ASCII letters, digits, space, "-" and
// "_" percent-escaped, so no name reaches outside the folder or makes a hidden file; the name
// itself is kept inside the file.
class ExportPresetStore
{
public:
    // "export-presets" in the program's data folder.
    static QString defaultFolder();

    explicit ExportPresetStore(QString folder);

    QString folder() const { return m_folder; }

    // One saved file. `error` is set for a file that cannot be read as a preset; its
    // name is then the one its file name gives.
    struct Entry {
        QString name;
        QString filePath;
        QString error;
    };
    // The presets, ordered by name (case aside); files not ending in ".json" are not looked at.
    QList<Entry> list() const;

    // The file that keeps the preset of this name; empty for a name that cannot be kept
    // (empty, or too long for a file name).
    QString filePathOf(const QString &name) const;

    // Writes the preset, replacing one of the same name (the file is replaced whole or
    // not at all). False with the reason on failure.
    bool save(const ExportPreset &preset, QString *error) const;
    // Reads a listed file. False with the reason for a file that is unreadable or not a
    // preset.
    static bool load(const QString &filePath, ExportPreset *preset, QString *error);
    // Deletes a listed file; false with the reason on failure.
    bool remove(const Entry &entry, QString *error) const;

private:
    QString m_folder;
};

} // namespace kolvane
