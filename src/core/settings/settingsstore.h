#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kolvane {

// Receives the text of a failure that the user must see ("Couldn't write the settings (...).").
// The core shows no windows: the desktop program shows the text in an error box, the command
// line prints it, tests collect it.
using ErrorReporter = std::function<void(const QString &message)>;

// One value of a group write.
struct SettingValue {
    QString name;
    QVariant value; // int, bool (stored as 1 or 0), QString or QByteArray
};

// The per-user settings: one INI file (Kolvane/Kolvane.conf under the XDG config folder),
// every value at the top level, read one value at a time. A value that is absent, or does not
// read as the kind its reader expects, counts as absent; nothing in the file has to exist.
// Writes are flushed at once; a failed flush is reported through the error reporter.
class SettingsStore
{
public:
    // A store over the given INI file. The reporter may be empty (failures are then only
    // returned as false).
    explicit SettingsStore(QString filePath, ErrorReporter reporter = {});

    // The user's settings file: <XDG config>/Kolvane/Kolvane.conf.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }
    // The folder that holds the settings file (kolvane.ini lies beside it).
    QString configFolder() const;

    void setErrorReporter(ErrorReporter reporter) { m_reporter = std::move(reporter); }
    // Shows a failure through the reporter (used by callers that compose their own text).
    void report(const QString &message) const;

    // The value as a 32-bit integer, or -1 when it is absent or not an integer.
    int readRegInt(const QString &name) const;
    // The same without the -1 convention, for values where -1 is a legal value.
    std::optional<int> readInt(const QString &name) const;
    // Writes the integer; on failure reports "Couldn't write the settings (" + name + ")."
    bool writeRegInt(const QString &name, int value);

    // The text, or the empty text when absent or not a text.
    QString readRegString(const QString &name) const;
    bool writeRegString(const QString &name, const QString &value);

    // Binary values (the search history).
    std::optional<QByteArray> readBinary(const QString &name) const;
    bool writeBinary(const QString &name, const QByteArray &value, const QString &what);

    // Readers with the caller's default for an absent or malformed value.
    int readIntOr(const QString &name, int fallback) const;
    // A boolean: any integer other than 0 reads as true.
    bool readBoolOr(const QString &name, bool fallback) const;

    // Writes several values at once. When the flush fails and failureMessage is not empty,
    // failureMessage is reported; an empty failureMessage writes silently.
    bool writeValues(const QList<SettingValue> &values, const QString &failureMessage);

    bool contains(const QString &name) const;
    bool remove(const QString &name);

    // "Couldn't write the settings (" + what + ")."
    static QString writeFailureMessage(const QString &what);

private:
    QVariant rawValue(const QString &name) const;

    QString m_filePath;
    ErrorReporter m_reporter;
};

// How a stored QVariant is read as each kind (exposed for the tests of the edge cases).
std::optional<int> settingAsInt(const QVariant &value);
std::optional<QString> settingAsText(const QVariant &value);

} // namespace kolvane
