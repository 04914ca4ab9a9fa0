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
struct ExportSpecification {
    QString name;
    ExportFormat format = ExportFormat::Text;
    bool toClipboard = false;
    ExportOptions options;
    QStringList columns;
};

// The specification as a small JSON document (UTF-8). A null title (not an empty one) is left
// out: the title then follows what is exported.
QByteArray exportSpecificationToJson(const ExportSpecification &specification);

// Reads a document written by exportSpecificationToJson. A document without a name or with an
// unknown format is refused (false, with the reason); an option that is absent or of the wrong
// kind keeps its default, as settings do.
bool exportSpecificationFromJson(const QByteArray &json, ExportSpecification *specification, QString *error);

// Removes from the specification the columns the table lacks (matched by caption), keeping the
// order of the rest; returns the removed captions.
QStringList keepTableColumns(ExportSpecification &specification, const QList<ExportField> &fields);

// The saved specifications: one JSON file per specification in one folder. A file's name is made
// from the specification's name with every character but ASCII letters, digits, space, "-" and
// "_" percent-escaped, so no name reaches outside the folder or makes a hidden file; the name
// itself is kept inside the file.
class ExportSpecificationStore
{
public:
    // "export-specifications" in the program's data folder.
    static QString defaultFolder();

    explicit ExportSpecificationStore(QString folder);

    QString folder() const { return m_folder; }

    // One saved file. `error` is set for a file that cannot be read as a specification; its
    // name is then the one its file name gives.
    struct Entry {
        QString name;
        QString filePath;
        QString error;
    };
    // The specifications, ordered by name (case aside); files not ending in ".json" are not looked at.
    QList<Entry> list() const;

    // The file that keeps the specification of this name; empty for a name that cannot be kept
    // (empty, or too long for a file name).
    QString filePathOf(const QString &name) const;

    // Writes the specification, replacing one of the same name (the file is replaced whole or
    // not at all). False with the reason on failure.
    bool save(const ExportSpecification &specification, QString *error) const;
    // Reads a listed file. False with the reason for a file that is unreadable or not a
    // specification.
    static bool load(const QString &filePath, ExportSpecification *specification, QString *error);
    // Deletes a listed file; false with the reason on failure.
    bool remove(const Entry &entry, QString *error) const;

private:
    QString m_folder;
};

} // namespace kolvane
