/*
 * Reads and writes single values of one INI file and decides what counts as absent. Reads go
 * through rawValue, which opens the file anew for the call, and then through settingAsInt or
 * settingAsText, so a value of the wrong kind ends as the caller's fallback. Writes meet in
 * writeValues, which sets the whole group, flushes once and reports a failure at most once. The
 * store keeps only the path and the reporter, so no call has to come before another.
 */
#include "settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace kolvane {

namespace {

// Values live at the top level of the file; QSettings keeps them in its [General] section.
bool flush(QSettings &settings)
{
    // setValue and remove only change memory. The explicit sync brings a write error out here;
    // left to the destructor of QSettings, it would go unnoticed.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// QSettings would write a bool as the text "true", which settingAsInt refuses, so the flag would
// read back as absent.
QVariant storedValue(const SettingValue &v)
{
    // Booleans are stored as the integers 1 and 0, like every other flag.
    if (v.value.typeId() == QMetaType::Bool)
        return QVariant(v.value.toBool() ? 1 : 0);
    return v.value;
}

} // namespace

// Accepts integer types and decimal text. For example " 12 " gives 12, while "", "1.5" and
// "2147483648" give nothing.
std::optional<int> settingAsInt(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // The range is checked before narrowing, so 3000000000 counts as absent and doesn't wrap
        // to a negative number.
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    case QMetaType::QString: {
        // The INI file keeps no types: an integer is a text of decimal digits with an
        // optional sign, and it must fit 32 bits.
        const QString text = value.toString().trimmed();
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        return n;
    }
    default:
        return std::nullopt;
    }
}

// Integers are accepted too, because a text of digits and a number mean the same in an untyped
// file. An absent value is an invalid QVariant and falls to the default case.
std::optional<QString> settingAsText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        // A list ("a, b" unquoted) or a byte array is not a text.
        return std::nullopt;
    }
}

SettingsStore::SettingsStore(QString filePath, ErrorReporter reporter)
    : m_filePath(std::move(filePath)), m_reporter(std::move(reporter))
{
}

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Kolvane/Kolvane.conf");
}

QString SettingsStore::configFolder() const
{
    return QFileInfo(m_filePath).absolutePath();
}

void SettingsStore::report(const QString &message) const
{
    // Calling an empty std::function would throw, and the reporter may be empty.
    if (m_reporter)
        m_reporter(message);
}

QString SettingsStore::writeFailureMessage(const QString &what)
{
    return QStringLiteral("Couldn't write the settings (") + what + QStringLiteral(").");
}

QVariant SettingsStore::rawValue(const QString &name) const
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    // An unreadable file gives an invalid QVariant, which the converters treat like a missing
    // value.
    if (settings.status() != QSettings::NoError)
        return {};
    return settings.value(name);
}

bool SettingsStore::contains(const QString &name) const
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    return settings.contains(name);
}

std::optional<int> SettingsStore::readInt(const QString &name) const
{
    return settingAsInt(rawValue(name));
}

int SettingsStore::readRegInt(const QString &name) const
{
    return readInt(name).value_or(-1);
}

int SettingsStore::readIntOr(const QString &name, int fallback) const
{
    return readInt(name).value_or(fallback);
}

bool SettingsStore::readBoolOr(const QString &name, bool fallback) const
{
    const std::optional<int> n = readInt(name);
    // A stored -1 or 2 is true as well; the text "true" is not an integer and gives the fallback.
    return n ? *n != 0 : fallback;
}

QString SettingsStore::readRegString(const QString &name) const
{
    return settingAsText(rawValue(name)).value_or(QString());
}

std::optional<QByteArray> SettingsStore::readBinary(const QString &name) const
{
    const QVariant v = rawValue(name);
    // QSettings marks byte arrays in the file and restores their type, so plain text under this
    // name counts as absent.
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

bool SettingsStore::writeValues(const QList<SettingValue> &values, const QString &failureMessage)
{
    // Make sure the folder exists; when it cannot be made the flush below fails and is reported.
    QDir().mkpath(configFolder());
    QSettings settings(m_filePath, QSettings::IniFormat);
    for (const SettingValue &v : values)
        settings.setValue(v.name, storedValue(v));
    if (flush(settings))
        return true;
    // An empty message silences only the report; the caller still gets false.
    if (!failureMessage.isEmpty())
        report(failureMessage);
    return false;
}

bool SettingsStore::writeRegInt(const QString &name, int value)
{
    return writeValues({{name, value}}, writeFailureMessage(name));
}

bool SettingsStore::writeRegString(const QString &name, const QString &value)
{
    return writeValues({{name, value}}, writeFailureMessage(name));
}

bool SettingsStore::writeBinary(const QString &name, const QByteArray &value, const QString &what)
{
    return writeValues({{name, value}}, writeFailureMessage(what));
}

// A failure is returned but not reported. The name must not be empty, since QSettings takes an
// empty key as all keys of the group.
bool SettingsStore::remove(const QString &name)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.remove(name);
    return flush(settings);
}

} // namespace kolvane
