// kolvane-cli show FILE... [--json]: what the tag and stream readers find in each file.
#include "commands.h"
#include "show.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kolvane::cli {

namespace {

// Reports what can be read from each file named on the command line, as text or as one JSON array.
// runShow passes each path to reportOf, which picks a reader by the file's extension and lets it
// fill a ShowReport; an archive row section is then added to the same report. Failures travel in
// the report's error text, so one bad file does not stop the others. Text is printed file by file,
// while JSON is collected and printed after the last file.
struct ShowFormat {
    const char *name;
    QStringList extensions; // lower case, without the dot
    ShowReader read;
};

// Built on the first call and shared by later ones. The extensions must stay lower case, since
// reportOf lowers the file's suffix before it compares.
const QList<ShowFormat> &showFormats()
{
    static const QList<ShowFormat> formats{
        {"MP3", {QStringLiteral("mp3")}, showMpegFile},
        {"Monkey's Audio", {QStringLiteral("ape"), QStringLiteral("mac")}, showMonkeyFile},
        {"WAV", {QStringLiteral("wav")}, showWavFile},
        {"Ogg Vorbis", {QStringLiteral("ogg")}, showOggFile},
    };
    return formats;
}

ShowReport reportOf(const QString &path)
{
    ShowReport report;
    const QFileInfo info(path);
    if (!info.exists()) {
        report.error = QStringLiteral("no such file");
        return report;
    }
    if (info.isDir()) {
        report.error = QStringLiteral("is a folder");
        return report;
    }
    // Only the part after the last dot counts: "a.b.MAC" gives "mac" and so goes to
    // showMonkeyFile. A name without a dot gives an empty suffix, which matches no entry.
    const QString extension = info.suffix().toLower();
    for (const ShowFormat &f : showFormats()) {
        if (f.extensions.contains(extension)) {
            // Set before the reader runs, so a file that fails to read still names its format in
            // the JSON.
            report.format = QString::fromLatin1(f.name);
            // A reader's own message is kept; the general one only fills in when it returns false
            // without giving a reason.
            if (!f.read(path, report) && report.error.isEmpty())
                report.error = QStringLiteral("cannot be read");
            return report;
        }
    }
    report.error = QStringLiteral("not a supported audio file (by its extension)");
    return report;
}

// Control characters are shown escaped so that a tag cannot disturb the terminal.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Bool and double are caught before toString so that they read as "yes" or "no" and with three
// decimals: 0.5 becomes "0.500".
QString textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 3);
    return printable(v.toString());
}

void printText(FILE *out, const QString &path, const ShowReport &report)
{
    QString text = path + QLatin1Char('\n');
    if (!report.error.isEmpty())
        text += QStringLiteral("  error: %1\n").arg(report.error);
    for (const ShowSection &s : report.sections) {
        text += QStringLiteral("  %1\n").arg(s.title);
        for (const ShowField &f : s.fields)
            text += QStringLiteral("    %1: %2\n").arg(f.name, textOf(f.value));
    }
    print(out, text);
}

QJsonObject jsonOf(const QString &path, const ShowReport &report)
{
    QJsonObject o;
    o.insert(QStringLiteral("file"), path);
    // An empty format or error becomes JSON null, so both keys are present for every file.
    o.insert(QStringLiteral("format"), report.format.isEmpty() ? QJsonValue() : QJsonValue(report.format));
    o.insert(QStringLiteral("error"), report.error.isEmpty() ? QJsonValue() : QJsonValue(report.error));
    QJsonArray sections;
    for (const ShowSection &s : report.sections) {
        // Values keep their JSON type here, unlike in the text form. A field name that occurs
        // twice in a section keeps only its last value.
        QJsonObject fields;
        for (const ShowField &f : s.fields)
            fields.insert(f.name, QJsonValue::fromVariant(f.value));
        QJsonObject section;
        section.insert(QStringLiteral("name"), s.title);
        section.insert(QStringLiteral("fields"), fields);
        sections.append(section);
    }
    o.insert(QStringLiteral("sections"), sections);
    return o;
}

constexpr CliOption kOptions[] = {{"--json"}};

QString help()
{
    return QStringLiteral("Usage: kolvane-cli show FILE... [--json]\n\n"
                          "What the tag and stream readers find in each file, and the archive row it would make.\n\n"
                          "--json  print an array of one object per file\n");
}

int runShow(CliContext &ctx)
{
    const bool json = ctx.has("--json");
    const QStringList &files = ctx.args;
    if (files.isEmpty())
        return usageError(ctx, QStringLiteral("FILE is needed"));
    bool allRead = true;
    QJsonArray list;
    const RowShowContext rowContext = rowShowContext(ctx.archivePath);
    for (const QString &path : files) {
        ShowReport report = reportOf(path);
        addArchiveRowSection(path, report, rowContext);
        // Read after the archive row section is added. One error makes the exit status 1, even if
        // later files succeed.
        allRead = allRead && report.error.isEmpty();
        if (json)
            list.append(jsonOf(path, report));
        else
            printText(ctx.out, path, report);
        if (!report.error.isEmpty())
            print(ctx.err, QStringLiteral("kolvane-cli show: %1: %2\n").arg(path, report.error));
    }
    if (json)
        printJson(ctx, list);
    return allRead ? 0 : 1;
}

} // namespace

const CliCommand showCommand{"show", "show FILE... [--json]     what the tag and stream readers find in each file",
                             kOptions, help, runShow};

} // namespace kolvane::cli
