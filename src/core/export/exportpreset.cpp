/*
 * Converts export presets to JSON and back, and keeps them on disk as one file each in a single
 * folder. Saving derives the path from the preset's name, creates the folder and writes the JSON
 * through a QSaveFile; loading checks the size and then parses, and listing loads each file it
 * finds in the same way. The name inside the JSON is the real one, and the file name is an escaped
 * form of it. Failures return false with a reason in *error, which must point to a string and is
 * left untouched on success.
 */
#include "export/exportpreset.h"

#include "settings/programfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace kolvane {

namespace {

// Written under the "kolvaneExportPreset" key, which also marks the document as a preset. The
// reader refuses higher numbers, so raise it only for a change that an older reader must not
// accept.
constexpr int kFileVersion = 1;
// Room for the escaped name in a file name of at most 255 bytes, with its extension.
constexpr qsizetype kMaxEscapedName = 200;
// A saved preset is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 1 << 20;

const QLatin1StringView kExtension(".json");

// The word stored as "format". A clipboard preset stores "clipboard" in its place, so its
// ExportFormat is not kept and reads back as the default, Text.
QString formatName(const ExportPreset &s)
{
    return s.toClipboard ? QStringLiteral("clipboard") : exportFormatExtension(s.format);
}

// Works on the UTF-8 bytes, not on characters, so the result is plain ASCII. "a/b" becomes
// "a%2Fb", and "ä" (bytes C3 A4) becomes "%C3%A4"; "%" itself is escaped too, which keeps the
// mapping reversible and two different names from sharing a file.
QString escapedName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QString out;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == '-'
            || u == '_')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Reverses escapedName for a file whose content gave no name. It cuts the extension's length
// without checking for it, so pass only names that end in ".json".
QString unescapedName(const QString &fileName)
{
    QString base = fileName;
    base.chop(kExtension.size());
    return QString::fromUtf8(QByteArray::fromPercentEncoding(base.toLatin1()));
}

} // namespace

QByteArray exportPresetToJson(const ExportPreset &preset)
{
    const ExportOptions &o = preset.options;
    QJsonObject options{{QStringLiteral("header"), o.header},
                        {QStringLiteral("footer"), o.footer},
                        {QStringLiteral("separator"), QString(o.separator)},
                        {QStringLiteral("crlf"), o.crlf},
                        {QStringLiteral("tableName"), o.tableName},
                        {QStringLiteral("dateFormat"), o.dateFormat},
                        {QStringLiteral("timeFormat"), o.timeFormat}};
    // Null and empty differ here: a null title writes no key, an empty one writes "", and the
    // reader restores the same difference.
    if (!o.title.isNull()) // no title: the title follows the list exported
        options.insert(QStringLiteral("title"), o.title);
    QJsonObject root{{QStringLiteral("kolvaneExportPreset"), kFileVersion},
                     {QStringLiteral("name"), preset.name},
                     {QStringLiteral("format"), formatName(preset)},
                     {QStringLiteral("options"), options},
                     {QStringLiteral("columns"), QJsonArray::fromStringList(preset.columns)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool exportPresetFromJson(const QByteArray &json, ExportPreset *preset, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("it is not valid JSON (%1)").arg(parseError.errorString());
        return false;
    }
    // object() gives an empty object when the document is an array, so the lookup below is
    // harmless and the isObject() test can share one error with a missing or non-numeric version.
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(QLatin1String("kolvaneExportPreset"));
    if (!doc.isObject() || !version.isDouble()) {
        *error = QStringLiteral("it is not an export preset");
        return false;
    }
    if (version.toInt() > kFileVersion) {
        *error = QStringLiteral("it was saved by a newer version of Kolvane");
        return false;
    }
    // Everything is read into a local preset and copied out at the end, so a refused document
    // leaves the caller's preset as it was.
    ExportPreset s;
    s.name = root.value(QLatin1String("name")).toString();
    if (s.name.trimmed().isEmpty()) {
        *error = QStringLiteral("it has no name");
        return false;
    }
    // "clipboard" is tested first because exportFormatFromName does not know it; s.format then
    // stays at its default.
    const QString format = root.value(QLatin1String("format")).toString();
    if (format == QLatin1String("clipboard"))
        s.toClipboard = true;
    else if (!exportFormatFromName(format, &s.format)) {
        *error = QStringLiteral("its format \"%1\" is unknown").arg(format);
        return false;
    }

    const QJsonObject options = root.value(QLatin1String("options")).toObject();
    ExportOptions &o = s.options;
    // Both readers write only when the JSON value has the right type, so an absent or mistyped
    // option keeps the default that ExportOptions was built with.
    auto readBool = [&options](const char *key, bool *value) {
        const QJsonValue v = options.value(QLatin1String(key));
        if (v.isBool())
            *value = v.toBool();
    };
    auto readText = [&options](const char *key, QString *value) {
        const QJsonValue v = options.value(QLatin1String(key));
        if (v.isString())
            *value = v.toString().isNull() ? QStringLiteral("") : v.toString(); // "" stays a text
    };
    readBool("header", &o.header);
    readBool("crlf", &o.crlf);
    readText("title", &o.title);
    readText("footer", &o.footer);
    readText("tableName", &o.tableName);
    readText("dateFormat", &o.dateFormat);
    readText("timeFormat", &o.timeFormat);
    // The separator must be exactly one UTF-16 unit and not a quote, CR or LF, which delimited
    // text needs for quoting and line ends. ";;" or an empty text therefore leaves the default in
    // place.
    QString separator;
    readText("separator", &separator);
    if (separator.size() == 1 && separator != QLatin1String("\"") && separator != QLatin1String("\r")
        && separator != QLatin1String("\n"))
        o.separator = separator.at(0);

    // Entries that are not strings, empty captions and repeats are skipped and the first
    // occurrence keeps its place: ["A", "", "B", "A"] gives A, B.
    for (const QJsonValue &c : root.value(QLatin1String("columns")).toArray()) {
        if (c.isString() && !c.toString().isEmpty() && !s.columns.contains(c.toString()))
            s.columns << c.toString();
    }
    *preset = s;
    return true;
}

// Captions are compared exactly, case included. With preset columns A, B, C and a table of C and
// A, the preset keeps A, C in its own order and B is returned.
QStringList keepTableColumns(ExportPreset &preset, const QList<ExportField> &fields)
{
    QStringList removed;
    QStringList kept;
    for (const QString &c : std::as_const(preset.columns)) {
        const bool present = std::any_of(fields.begin(), fields.end(),
                                         [&c](const ExportField &f) { return f.name == c; });
        (present ? kept : removed) << c;
    }
    preset.columns = kept;
    return removed;
}

QString ExportPresetStore::defaultFolder()
{
    // Beside the default archive, in the program's own data folder (an archive moved elsewhere by
    // its setting does not take the user's presets with it).
    return defaultArchiveFolder() + QLatin1String("/export-presets");
}

ExportPresetStore::ExportPresetStore(QString folder) : m_folder(std::move(folder)) {}

// The limit applies to the escaped length, where a non-ASCII character costs three places per
// UTF-8 byte: "ä" takes six, so 33 of them (198) fit and 34 (204) do not. The path is only
// computed; the file need not exist.
QString ExportPresetStore::filePathOf(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return QString();
    const QString escaped = escapedName(name);
    if (escaped.size() > kMaxEscapedName)
        return QString();
    return QDir(m_folder).filePath(escaped + kExtension);
}

QList<ExportPresetStore::Entry> ExportPresetStore::list() const
{
    QList<Entry> entries;
    const QDir dir(m_folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        Entry e;
        e.filePath = file.filePath();
        ExportPreset s;
        // load fills e.error only on failure, so an empty error marks a usable entry. A broken
        // file stays in the list under its unescaped file name instead of vanishing.
        if (load(e.filePath, &s, &e.error))
            e.name = s.name;
        else
            e.name = unescapedName(file.fileName());
        entries << e;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Names equal apart from case are ordered by path, which gives the sort a definite result
        // for them.
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.filePath < b.filePath;
    });
    return entries;
}

bool ExportPresetStore::save(const ExportPreset &preset, QString *error) const
{
    const QString path = filePathOf(preset.name);
    // filePathOf returns an empty path for two reasons; testing the name again tells which message
    // applies.
    if (path.isEmpty()) {
        *error = preset.name.trimmed().isEmpty() ? QStringLiteral("The preset has no name.")
                                                 : QStringLiteral("The name is too long.");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("Cannot create the folder %1.").arg(m_folder);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray json = exportPresetToJson(preset);
    // A short write counts as a failure. The target changes only in commit(), so a failed save
    // leaves an earlier preset of this name intact; the error text is taken before the writing is
    // cancelled.
    if (file.write(json) != json.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool ExportPresetStore::load(const QString &filePath, ExportPreset *preset, QString *error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // Checked before readAll so that a huge file is not pulled into memory. The limit is 1048576
    // bytes, and a file of exactly that size still passes.
    if (file.size() > kMaxFileSize) {
        *error = QStringLiteral("it is too large to be an export preset");
        return false;
    }
    return exportPresetFromJson(file.readAll(), preset, error);
}

bool ExportPresetStore::remove(const Entry &entry, QString *error) const
{
    // Only a file of this folder is deleted, whatever the entry says.
    const QFileInfo info(entry.filePath);
    if (info.absoluteDir() != QDir(m_folder) || !info.fileName().endsWith(kExtension)) {
        *error = QStringLiteral("%1 is not a saved preset.").arg(entry.filePath);
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.remove()) {
        *error = QStringLiteral("%1: %2").arg(entry.filePath, file.errorString());
        return false;
    }
    return true;
}

} // namespace kolvane
