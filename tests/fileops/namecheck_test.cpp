#include "fileops/filenamecheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane;

namespace {

NameCheckSettings mode(bool repair, bool deleteIllegal = false, QChar replacement = QLatin1Char(' '))
{
    NameCheckSettings s;
    s.repair = repair;
    s.deleteIllegal = deleteIllegal;
    s.replacement = replacement;
    return s;
}

} // namespace

TEST(FileNameCheck, RefusesOrRepairsIllegalCharacters)
{
    QString name = QStringLiteral("Who?");
    EXPECT_FALSE(checkLegalFileName(name, mode(false)));
    EXPECT_EQ(name, QStringLiteral("Who?"));
    EXPECT_TRUE(checkLegalFileName(name, mode(true, true)));
    EXPECT_EQ(name, QStringLiteral("Who"));
    name = QStringLiteral("Who?");
    EXPECT_TRUE(checkLegalFileName(name, mode(true, false, QLatin1Char('_'))));
    EXPECT_EQ(name, QStringLiteral("Who_"));
    name = QStringLiteral("Live: Wembley*");
    EXPECT_TRUE(checkLegalFileName(name, mode(true)));
    EXPECT_EQ(name, QStringLiteral("Live  Wembley "));

    // The folder part must exist; an empty final part is refused in every mode.
    for (const bool repair : {false, true}) {
        QString empty;
        EXPECT_FALSE(checkLegalFileName(empty, mode(repair)));
        QString noFinal = QStringLiteral("x/");
        EXPECT_FALSE(checkLegalFileName(noFinal, mode(repair)));
        QString missingFolder = QStringLiteral("/no/such/folder/name");
        EXPECT_FALSE(checkLegalFileName(missingFolder, mode(repair)));
        EXPECT_EQ(missingFolder, QStringLiteral("/no/such/folder/name"));
    }
    QTemporaryDir tmp;
    QString inFolder = tmp.path() + QStringLiteral("/a<b");
    EXPECT_TRUE(checkLegalFileName(inFolder, mode(true, true)));
    EXPECT_EQ(inFolder, tmp.path() + QStringLiteral("/ab")); // the folder part keeps its separators
}

// Hostile tag values as folder and file names: each is placed under a safe name or refused,
// never a name that leaves its folder, hides the file, or is empty.
TEST(FileNameCheck, HostileComponents)
{
    struct Case {
        QString value;
        bool okRepairing; // with repair on (replace with "_")
        QString folderName;
        bool okRefusing;     // with repair off
        QString windowsName; // with repair on, where trailing dots and spaces are dropped
    };
    const QString long300 = QString(300, u'x');
    const QString longUtf8 = QString(200, QChar(0x00e9)); // 400 bytes
    const Case cases[] = {
        {QStringLiteral(".."), false, {}, false, {}},
        {QStringLiteral("."), false, {}, false, {}},
        {QStringLiteral("../x"), true, QStringLiteral("_x"), false, QStringLiteral("_x")},
        {QStringLiteral("/"), true, QStringLiteral("_"), false, QStringLiteral("_")},
        {QStringLiteral("AC/DC"), true, QStringLiteral("AC_DC"), false, QStringLiteral("AC_DC")},
        {QString(), false, {}, false, {}},
        {QStringLiteral("   "), false, {}, false, {}},
        {QStringLiteral("a\tb\nc"), true, QStringLiteral("a_b_c"), false, QStringLiteral("a_b_c")},
        {QStringLiteral(".hidden"), true, QStringLiteral("hidden"), true, QStringLiteral("hidden")},
        {QStringLiteral("Trailing. . "), true, QStringLiteral("Trailing. . "), true, QStringLiteral("Trailing")},
        {QStringLiteral(". ."), false, {}, false, {}},
        {QStringLiteral("Plain Name"), true, QStringLiteral("Plain Name"), true, QStringLiteral("Plain Name")},
        {long300, true, QString(255, u'x'), true, QString(255, u'x')},
        {longUtf8, true, QString(127, QChar(0x00e9)), true, QString(127, QChar(0x00e9))},
    };
    for (const Case &c : cases) {
        const ComponentCheck repaired = checkNameComponent(c.value, QString(), ComponentKind::Folder,
                                                           mode(true, false, QLatin1Char('_')));
        EXPECT_EQ(repaired.ok, c.okRepairing) << c.value.toStdString();
        if (repaired.ok) {
            EXPECT_EQ(repaired.name, c.folderName) << c.value.toStdString();
            EXPECT_FALSE(repaired.name.startsWith(u'.'));
            EXPECT_FALSE(repaired.name.contains(u'/'));
            EXPECT_LE(repaired.name.toUtf8().size(), kMaxNameBytes);
        }
        const ComponentCheck refused = checkNameComponent(c.value, QString(), ComponentKind::Folder, mode(false));
        EXPECT_EQ(refused.ok, c.okRefusing) << c.value.toStdString();
        EXPECT_EQ(refused.problem.isEmpty(), refused.ok) << c.value.toStdString(); // a refusal says why
        const ComponentCheck windows = checkNameComponent(c.value, QString(), ComponentKind::Folder,
                                                          mode(true, false, QLatin1Char('_')), kMaxNameBytes,
                                                          TrailingDots::Remove);
        EXPECT_EQ(windows.ok, c.okRepairing) << c.value.toStdString();
        EXPECT_EQ(windows.name, c.windowsName) << c.value.toStdString();

        // As a file name the extension survives and the stem is cut before it.
        const ComponentCheck file = checkNameComponent(c.value, QStringLiteral(".mp3"), ComponentKind::File,
                                                       mode(true, true));
        if (file.ok) {
            EXPECT_TRUE(file.name.endsWith(QLatin1String(".mp3"))) << c.value.toStdString();
            EXPECT_FALSE(file.name.startsWith(u'.')) << c.value.toStdString();
            EXPECT_LE(file.name.toUtf8().size(), kMaxNameBytes);
            EXPECT_FALSE(file.name.contains(u'/'));
        }
    }
    // A stem that is empty would leave the extension alone: a hidden file, so it is refused.
    EXPECT_FALSE(checkNameComponent(QString(), QStringLiteral(".mp3"), ComponentKind::File, mode(true)).ok);
}

TEST(FileNameCheck, CutsUtf8AtCharacterBoundaries)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // 4 bytes, two UTF-16 units
    const QString text = QStringLiteral("ab") + emoji + QStringLiteral("c");
    EXPECT_EQ(cutToUtf8Bytes(text, 5), QStringLiteral("ab"));
    EXPECT_EQ(cutToUtf8Bytes(text, 6), QStringLiteral("ab") + emoji);
    EXPECT_EQ(cutToUtf8Bytes(text, 100), text);
    const ComponentCheck c = checkNameComponent(QString(100, u'a') + QString(100, QChar(0x4e2d)),
                                                QStringLiteral(".ogg"), ComponentKind::File, mode(false));
    ASSERT_TRUE(c.ok);
    EXPECT_LE(c.name.toUtf8().size(), 255);
    EXPECT_TRUE(c.name.endsWith(QLatin1String(".ogg")));
    EXPECT_TRUE(QString::fromUtf8(c.name.toUtf8()) == c.name); // no broken character
}

// Names people use: the dots of "R.E.M." or "...And Justice for All" are never a reason to refuse a
// name, whatever the settings; a leading dot goes (nothing becomes hidden), trailing dots and
// spaces go only where the target drops them. Each change is reported.
TEST(FileNameCheck, CommonNamesWithDotsAreUsedOrRepairedNeverRefused)
{
    struct Case {
        QString value;
        QString linuxName;
        QString windowsName;
    };
    const Case cases[] = {
        {QStringLiteral("R.E.M."), QStringLiteral("R.E.M."), QStringLiteral("R.E.M")},
        {QStringLiteral("Automatic for the People."), QStringLiteral("Automatic for the People."),
         QStringLiteral("Automatic for the People")},
        {QStringLiteral("...And Justice for All"), QStringLiteral("And Justice for All"),
         QStringLiteral("And Justice for All")},
        {QStringLiteral("Live. "), QStringLiteral("Live. "), QStringLiteral("Live")},
    };
    for (const bool repair : {false, true}) {
        for (const Case &c : cases) {
            for (const TrailingDots trailing : {TrailingDots::Keep, TrailingDots::Remove}) {
                const QString expected = trailing == TrailingDots::Keep ? c.linuxName : c.windowsName;
                const ComponentCheck r = checkNameComponent(c.value, QString(), ComponentKind::Folder, mode(repair),
                                                            kMaxNameBytes, trailing);
                ASSERT_TRUE(r.ok) << c.value.toStdString();
                EXPECT_EQ(r.name, expected) << c.value.toStdString();
                EXPECT_EQ(r.repairs.isEmpty(), expected == c.value) << c.value.toStdString();
            }
        }
    }
    // A file name keeps the dots before its extension; one without an extension is a name like a folder's.
    EXPECT_EQ(checkNameComponent(QStringLiteral("R.E.M. - Drive."), QStringLiteral(".mp3"), ComponentKind::File,
                                 mode(false), kMaxNameBytes, TrailingDots::Remove)
                  .name,
              QStringLiteral("R.E.M. - Drive..mp3"));
    EXPECT_EQ(checkNameComponent(QStringLiteral("R.E.M."), QString(), ComponentKind::File, mode(false), kMaxNameBytes,
                                 TrailingDots::Remove)
                  .name,
              QStringLiteral("R.E.M"));
    // What was wrong with a refused name.
    EXPECT_EQ(checkNameComponent(QString(), QString(), ComponentKind::Folder, mode(false)).problem,
              QStringLiteral("empty"));
    EXPECT_EQ(checkNameComponent(QStringLiteral("AC/DC"), QString(), ComponentKind::Folder, mode(false)).problem,
              QStringLiteral("illegal characters"));
    EXPECT_EQ(checkNameComponent(QStringLiteral(".."), QString(), ComponentKind::Folder, mode(true)).problem,
              QStringLiteral("only dots and spaces"));
}
