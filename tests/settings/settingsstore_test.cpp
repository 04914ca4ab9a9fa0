/*
 * Checks the settings store over real INI files, the table that describes the settings, and the
 * folders and the timeout derived from them. Values written through one store are read by a second
 * one or compared as bytes, so a result can't come from the writer's memory alone. Other tests
 * start from hand-written INI text to see what damaged or foreign values turn into. Failed writes
 * return false and pass a message to a callback, which the fixture collects in reported.
 */
#include "settings/programfolders.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kolvane;

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a missing
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString confPath() const { return dir.filePath(QStringLiteral("Kolvane/Kolvane.conf")); }

    // A settings file with the given INI text (as a user or another version would leave it).
    // Each call gets a file of its own: QSettings caches a parsed file for as long as its size
    // and modification time (in milliseconds) stay the same.
    SettingsStore storeWith(const QByteArray &ini)
    {
        const QString folder = dir.filePath(QStringLiteral("case%1").arg(++cases));
        QDir().mkpath(folder);
        // Kept for tests that change permissions or compare the bytes of the file.
        lastPath = folder + QStringLiteral("/Kolvane.conf");
        test::writeFile(lastPath, ini);
        // The callback points to the fixture, so the returned store may be used inside the test
        // but not beyond it.
        return SettingsStore(lastPath, [this](const QString &m) { reported << m; });
    }

    QTemporaryDir dir;
    QStringList reported;
    QString lastPath;
    int cases = 0;
};

struct IntCase {
    const char *stored; // the line's value in the INI file; nullptr: no line at all
    int expected;       // readRegInt
};

TEST_F(SettingsStoreTest, IntegerValuesThatDoNotReadAsIntegersCountAsAbsent)
{
    // "2147483648" is one more than an int can hold. QSettings turns "1, 2" into a list and
    // "@ByteArray(1)" into bytes, so neither arrives as a text that could be read as a number.
    // Blanks around 42 do no harm.
    const IntCase cases[] = {
        {nullptr, -1},
        {"1", 1},
        {"0", 0},
        {"2", 2},
        {"-7", -7},
        {" 42 ", 42},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"ID3v2", -1},
        {"", -1},
        {"1.5", -1},
        {"0x10", -1},
        {"1, 2", -1},
        {"@ByteArray(1)", -1},
        {"true", -1},
    };
    for (const IntCase &c : cases) {
        QByteArray ini = "[General]\n";
        if (c.stored)
            ini += QByteArray("MP3_PRIMARY_TAG=") + c.stored + "\n";
        SettingsStore store = storeWith(ini);
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        EXPECT_EQ(store.readRegInt(keys::MP3_PRIMARY_TAG), c.expected);
        // readRegInt gives -1 for an absent value, so it can't be told apart from a stored -1;
        // readIntOr has its own fallback. Using -1 to choose the expectation works here because no
        // case stores -1.
        EXPECT_EQ(store.readIntOr(keys::MP3_PRIMARY_TAG, 99), c.expected == -1 ? 99 : c.expected);
    }
}

TEST_F(SettingsStoreTest, BooleansAreAnyIntegerOtherThanZero)
{
    // Any number but 0 is true, which is looser than the general settings flags, where 2 is off.
    // "yes" isn't a number, so each of its two cases gives back its own fallback.
    const struct {
        const char *stored;
        bool fallback;
        bool expected;
    } cases[] = {
        {"1", false, true},  {"2", false, true},    {"-1", false, true},   {"0", true, false},
        {"yes", true, true}, {"yes", false, false}, {nullptr, true, true},
    };
    for (const auto &c : cases) {
        QByteArray ini = "[General]\n";
        if (c.stored)
            ini += QByteArray("FIELD_ARTIST=") + c.stored + "\n";
        SettingsStore store = storeWith(ini);
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        EXPECT_EQ(store.readBoolOr(keys::FIELD_ARTIST, c.fallback), c.expected);
    }
}

TEST_F(SettingsStoreTest, TextsReadAsWrittenAndAbsentAsEmpty)
{
    SettingsStore store(confPath(), [this](const QString &m) { reported << m; });
    EXPECT_EQ(store.readRegString(keys::RENAME_FORMAT), QString());

    // Chosen for what INI syntax would do to them: commas split lists, a semicolon starts a
    // comment, outer blanks are trimmed, and quotes and backslashes need escaping. "12" must stay
    // a text, and the null string reads back as empty.
    const QString values[] = {
        QStringLiteral("%1 - %2"),     QStringLiteral(" leading and trailing "),
        QStringLiteral("a, b; c = d"), QStringLiteral("Ünïcødé \"quoted\" \\ back"),
        QStringLiteral("12"),          QString(),
    };
    for (const QString &v : values) {
        ASSERT_TRUE(store.writeRegString(keys::DISK_ORG_BASE_DIR, v));
        // A second store over the same file sees exactly what was written.
        EXPECT_EQ(SettingsStore(confPath()).readRegString(keys::DISK_ORG_BASE_DIR), v);
    }
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SettingsStoreTest, TextValuesOfAnotherKindReadAsEmpty)
{
    // Without quotes the comma makes SEARCH_PATH a list, and the other value is read as bytes.
    // Neither is a single text, so both count as empty.
    SettingsStore store = storeWith("[General]\nSEARCH_PATH=a, b\nRENAME_FORMAT=@ByteArray(x)\n");
    EXPECT_EQ(store.readRegString(keys::SEARCH_PATH), QString());
    EXPECT_EQ(store.readRegString(keys::RENAME_FORMAT), QString());
}

TEST_F(SettingsStoreTest, IntegersRoundTripAsNumbersInTheFile)
{
    SettingsStore store(confPath());
    ASSERT_TRUE(store.writeRegInt(keys::LASTSEARCHTYPE, 3));
    ASSERT_TRUE(store.writeRegInt(keys::INDEX_PAGE_SIZE, -2000000000));
    // Booleans go into the file as 1 and 0 and not as "true" and "false", which readRegInt would
    // take as absent.
    ASSERT_TRUE(
        store.writeValues({{keys::CHECK_FIXED_DRIVES, true}, {keys::CHECK_INDIVIDUAL_FILES, false}}, QString()));
    SettingsStore again(confPath());
    EXPECT_EQ(again.readRegInt(keys::LASTSEARCHTYPE), 3);
    EXPECT_EQ(again.readInt(keys::INDEX_PAGE_SIZE), -2000000000);
    EXPECT_EQ(again.readRegInt(keys::CHECK_FIXED_DRIVES), 1);
    EXPECT_EQ(again.readRegInt(keys::CHECK_INDIVIDUAL_FILES), 0);
    const QByteArray file = test::readFile(confPath());
    // Looks at the raw file, since quotes around the number would go unseen when read back. The
    // line break makes sure that 3 isn't just the start of a longer number.
    EXPECT_NE(file.indexOf("LASTSEARCHTYPE=3\n"), -1) << file.constData();
    EXPECT_NE(file.indexOf("CHECK_FIXED_DRIVES=1\n"), -1) << file.constData();
}

TEST_F(SettingsStoreTest, BinaryValuesRoundTripAndOtherKindsAreAbsent)
{
    SettingsStore store(confPath());
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and be empty. The 11 counts each escape as one byte.
    QByteArray blob("\x00\x01\xff text \n\x7f", 11);
    ASSERT_TRUE(store.writeBinary(keys::SEARCH_HISTORY, blob, QStringLiteral("SEARCH_HISTORY")));
    EXPECT_EQ(SettingsStore(confPath()).readBinary(keys::SEARCH_HISTORY), blob);

    SettingsStore other = storeWith("[General]\nSEARCH_HISTORY=12\n");
    // A value that is present but not binary gives no result, just like the missing name on the
    // next line. Neither comes back as empty bytes.
    EXPECT_FALSE(other.readBinary(keys::SEARCH_HISTORY).has_value());
    EXPECT_FALSE(other.readBinary(keys::RENAME_FORMAT).has_value());
}

TEST_F(SettingsStoreTest, FolderOfTheFileIsCreatedOnFirstWrite)
{
    const QString deep = dir.filePath(QStringLiteral("new/config/Kolvane/Kolvane.conf"));
    SettingsStore store(deep);
    // Reading works without the folder and finds the value absent; the folder is needed when
    // something is written.
    EXPECT_EQ(store.readRegInt(keys::CONFIRM_DELETE), -1);
    ASSERT_TRUE(store.writeRegInt(keys::CONFIRM_DELETE, 0));
    EXPECT_TRUE(QFile::exists(deep));
    EXPECT_EQ(store.readRegInt(keys::CONFIRM_DELETE), 0);
}

TEST_F(SettingsStoreTest, WriteFailuresAreReportedWithTheValueName)
{
    // The settings "folder" is a plain file: nothing can be written there, whoever runs this.
    test::writeFile(dir.filePath(QStringLiteral("blocker")), "not a folder");
    SettingsStore store(dir.filePath(QStringLiteral("blocker/Kolvane.conf")),
                        [this](const QString &m) { reported << m; });

    EXPECT_FALSE(store.writeRegInt(keys::HINT_HIDE_MAIN, 1));
    EXPECT_FALSE(store.writeRegString(keys::RENAME_FORMAT, QStringLiteral("%2")));
    EXPECT_FALSE(store.writeBinary(keys::SEARCH_HISTORY, "x", QStringLiteral("SEARCH_HISTORY")));
    // An empty name means that no message is sent, so four failures give three messages. The
    // return value still tells the caller.
    EXPECT_FALSE(store.writeValues({{keys::MASS_UPDATE_SYNC, 1}}, QString())); // silent save
    EXPECT_EQ(reported, QStringList({QStringLiteral("Couldn't write the settings (HINT_HIDE_MAIN)."),
                                     QStringLiteral("Couldn't write the settings (RENAME_FORMAT)."),
                                     QStringLiteral("Couldn't write the settings (SEARCH_HISTORY).")}));
}

// File permissions do not bind the superuser: when the tests run as root, the write is made with
// the effective user id of an ordinary user ("nobody") and root's id is taken back afterwards.
class UnprivilegedScope
{
public:
    // True only if the process was root and the change worked, so the destructor puts back just
    // what was changed here. seteuid leaves the real user id at root, which is what allows the way
    // back.
    UnprivilegedScope() : m_dropped(geteuid() == 0 && seteuid(65534) == 0) {}
    ~UnprivilegedScope()
    {
        if (m_dropped && seteuid(0) != 0)
            ADD_FAILURE() << "could not take the superuser's id back";
    }
    // A second object with the same flag would take the id back while the first is still in use.
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;
    // Asks for the id in force and not for m_dropped, so it also holds when the tests were started
    // by an ordinary user.
    bool unprivileged() const { return geteuid() != 0; }

private:
    bool m_dropped;
};

TEST_F(SettingsStoreTest, ReadOnlySettingsFileIsAWriteFailure)
{
    SettingsStore store = storeWith("[General]\nCONFIRM_DELETE=1\n");
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(lastPath, readable));
    // The folders stay readable for the ordinary user, who may not write in them either.
    const QFile::Permissions folder = readable | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup
                                      | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), folder));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(lastPath).absolutePath(), folder));
    {
        // The inner braces end the scope before the checks below, so those run with the original
        // user id again.
        UnprivilegedScope scope;
        ASSERT_TRUE(scope.unprivileged());
        EXPECT_EQ(store.readRegInt(keys::CONFIRM_DELETE), 1);
        EXPECT_FALSE(store.writeRegInt(keys::CONFIRM_DELETE, 0));
    }
    EXPECT_EQ(reported, QStringList{QStringLiteral("Couldn't write the settings (CONFIRM_DELETE).")});
    // The failed write must leave the old file whole, not emptied or half written.
    EXPECT_EQ(test::readFile(lastPath), QByteArray("[General]\nCONFIRM_DELETE=1\n"));
}

TEST(SettingTable, EveryNameOnceWithItsKindAndDefault)
{
    QStringList seen;
    // Looking for a name must lead to one entry, so a second entry under the same name would be
    // ambiguous.
    for (const SettingInfo &info : settingTable()) {
        EXPECT_FALSE(seen.contains(QString(info.name))) << info.name.data();
        seen << QString(info.name);
    }
    // A selection from the table that touches several value kinds and kinds of default, not a full
    // copy. A new setting needs a line here only if its kind or default should be pinned.
    const struct {
        QLatin1String name;
        SettingKind kind;
        SettingDefault def;
        int intDefault;
    } expected[] = {
        {keys::CONFIRM_DELETE, SettingKind::Integer, SettingDefault::Value, 1},
        {keys::FIRST_TIME_USAGE, SettingKind::Integer, SettingDefault::Value, 1},
        {keys::SEARCH_DONT_USE_COMBOS, SettingKind::Integer, SettingDefault::Value, 0},
        {keys::MAC_PRIMARY_TAG, SettingKind::Integer, SettingDefault::Value, 0},
        {keys::BROWSE_WINDOW_STARTUP, SettingKind::Integer, SettingDefault::NotOne, 0},
        {keys::HINT_HIDE_PLAYLIST, SettingKind::Integer, SettingDefault::NotOne, 0},
        {keys::FIELD_FREQUENCY, SettingKind::Bool, SettingDefault::Special, 0},
        {keys::CHECK_NETWORK_COMPUTERS, SettingKind::Bool, SettingDefault::LastUsed, 0},
        {keys::SEARCH_HISTORY, SettingKind::Binary, SettingDefault::Special, 0},
        {keys::DISK_ORG_FILE_NAMES, SettingKind::Integer, SettingDefault::LastUsed, 0},
        {keys::LAST_DUPLACTE_SEARCH_METHOD, SettingKind::Integer, SettingDefault::Value, 0},
    };
    for (const auto &e : expected) {
        const std::optional<SettingInfo> info = findSetting(e.name);
        // Fatal, because the lines below look into the result and an empty optional must not be
        // dereferenced.
        ASSERT_TRUE(info) << e.name.data();
        EXPECT_EQ(info->kind, e.kind) << e.name.data();
        EXPECT_EQ(info->defaultKind, e.def) << e.name.data();
        EXPECT_EQ(info->intDefault, e.intDefault) << e.name.data();
    }
    EXPECT_EQ(findSetting(keys::RENAME_FORMAT)->textDefault, QLatin1String("%1 - %2"));
    EXPECT_EQ(findSetting(keys::DISKORG_REPLACE_WITH_CHARACTER)->textDefault, QLatin1String(" "));
    EXPECT_FALSE(findSetting(QStringLiteral("NO_SUCH_VALUE")));
}

TEST_F(SettingsStoreTest, ArchiveFolderIsTheSettingOrTheDataFolder)
{
    SettingsStore store(confPath());
    EXPECT_EQ(archiveFolder(store),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kolvane"));
    ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, QStringLiteral("/srv/music//archive/")));
    // The path is tidied as it is read: the doubled slash becomes one and the slash at the end
    // goes, so paths built from it compare equal.
    EXPECT_EQ(archiveFolder(store), QStringLiteral("/srv/music/archive"));
    // Blanks alone count as no folder, so the default applies and not a folder named with blanks.
    ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, QStringLiteral("   ")));
    EXPECT_EQ(archiveFolder(store), defaultArchiveFolder());
    // The path comes out beside the settings file, even though the archive folder was set in
    // between.
    EXPECT_EQ(kolvaneIniPath(store), dir.filePath(QStringLiteral("Kolvane/kolvane.ini")));
}

TEST_F(SettingsStoreTest, PingTimeoutFromKolvaneIni)
{
    const QString ini = dir.filePath(QStringLiteral("kolvane.ini"));
    EXPECT_EQ(readPingTimeout(ini), 1000); // no file
    // A whole number above 0 in the [SYSTEM] group is used as it stands. Text, zero, a negative
    // number, a missing name or another group gives 1000, the same as a missing file.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"[SYSTEM]\nPING_TIMEOUT=250\n", 250}, {"[SYSTEM]\nPING_TIMEOUT=fast\n", 1000},
        {"[SYSTEM]\nLAST_PACK=3\n", 1000},     {"[OTHER]\nPING_TIMEOUT=250\n", 1000},
        {"[SYSTEM]\nPING_TIMEOUT=0\n", 1000},  {"[SYSTEM]\nPING_TIMEOUT=-5\n", 1000},
    };
    for (const auto &c : cases) {
        test::writeFile(ini, c.text);
        EXPECT_EQ(readPingTimeout(ini), c.expected) << c.text;
    }
}

} // namespace
