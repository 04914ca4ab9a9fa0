// Pieces of the result lists that need no window: technical panel texts, media state, reading a
// column of many rows.
#include "lists/mediastate.h"
#include "lists/rowsource.h"
#include "lists/techpanel.h"
#include "testarchive.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace kolvane::gui;

namespace {
QString valueOf(const ListRow &r, const QString &caption)
{
    for (const auto &[c, v] : techPanelValues(r))
        if (c == caption)
            return v;
    return QStringLiteral("<none>");
}
} // namespace

TEST(TechPanel, ValuesByFormat)
{
    ListRow mp3;
    mp3.format = 2;
    mp3.formatVersion = 3;
    mp3.formatDetail = 1;
    mp3.mpegFrequency = 44100;
    mp3.channelMode = 1;
    mp3.formatFlags = 7;
    mp3.mpegOriginal = true;
    mp3.length = 3.5;
    EXPECT_EQ(valueOf(mp3, QStringLiteral("MPEG type")), QStringLiteral("MPEG 1 Layer III"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Sample rate")), QStringLiteral("44100 Hz"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Channel mode")), QStringLiteral("Joint Stereo"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Emphasis")), QString()); // no name: empty
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Original")), QStringLiteral("Yes"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("CRC")), QStringLiteral("No"));
    EXPECT_EQ(valueOf(mp3, QStringLiteral("Length")), QStringLiteral("4 seconds"));

    ListRow wav;
    wav.format = 5;
    wav.formatVersion = 1;
    wav.formatDetail = 4;
    wav.mpegFrames = 176400;
    wav.channelMode = 2;
    EXPECT_EQ(valueOf(wav, QStringLiteral("Format")), QStringLiteral("Windows PCM"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Block align")), QStringLiteral("4 bytes"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Bytes per second")), QStringLiteral("176400"));
    EXPECT_EQ(valueOf(wav, QStringLiteral("Channel mode")), QStringLiteral("Stereo"));

    ListRow ape;
    ape.format = 13;
    ape.formatVersion = 3990;
    ape.formatFlags = 4; // peak level present, 16 bits
    ape.formatDetail = 16384;
    EXPECT_EQ(valueOf(ape, QStringLiteral("Version")), QStringLiteral("3.99"));
    EXPECT_EQ(valueOf(ape, QStringLiteral("Peak level")), QStringLiteral("50.00% - 16384"));
    ape.formatFlags = 0;
    EXPECT_EQ(valueOf(ape, QStringLiteral("Peak level")), QStringLiteral("00.00% - 16384"));

    ListRow other;
    other.format = 7;
    EXPECT_TRUE(techPanelValues(other).isEmpty());
}

TEST(MediaState, ComputersAndPaths)
{
    MediaState m;
    m.setReachableComputers({QStringLiteral("Server"), QStringLiteral("//SERVER")});
    EXPECT_EQ(m.reachableComputers().size(), 1);
    EXPECT_EQ(m.findComputer(QStringLiteral("//server")), 0);
    EXPECT_EQ(MediaState::computerOfPath(QStringLiteral("//SERVER/share/a.mp3")), QStringLiteral("SERVER"));
    m.setVolumes({{QStringLiteral("//SERVER"), QStringLiteral("//SERVER/share"), QStringLiteral("/mnt/s")},
                  {QStringLiteral("ABCD1234"), {}, QStringLiteral("/")}});
    EXPECT_EQ(m.fullPath(QStringLiteral("/Music/a.mp3"), QStringLiteral("ABCD1234")), QStringLiteral("/Music/a.mp3"));
    EXPECT_EQ(m.fullPath(QStringLiteral("//SERVER/share/d/a.mp3"), QStringLiteral("//SERVER")),
              QStringLiteral("/mnt/s/d/a.mp3"));
    // Another share of the same server is not mounted.
    EXPECT_EQ(m.fullPath(QStringLiteral("//SERVER/shareX/a.mp3"), QStringLiteral("//SERVER")), QString());
    EXPECT_FALSE(m.isAvailable(QStringLiteral("//SERVER/shareX/a.mp3"), QStringLiteral("//SERVER")));
    EXPECT_TRUE(m.isAvailable(QStringLiteral("//SERVER/share/a.mp3"), QStringLiteral("//SERVER")));
}

// The column of many rows is read in one pass over their id range, of few or far-apart rows 50
// ids at a time; both give each listed row once with its own value, and leave out ids without a row.
TEST(ArchiveRowSource, ColumnOfIdsGivesExactlyTheListedRows)
{
    TestArchive archive;
    archive.exec(QStringLiteral("begin"));
    for (int i = 0; i < 2400; ++i) {
        TestRow r;
        r.artist = QStringLiteral("A");
        r.title = QStringLiteral("T%1").arg(i + 1);
        r.path = QStringLiteral("/m/%1.mp3").arg(i + 1);
        archive.add(r);
    }
    archive.exec(QStringLiteral("commit"));
    archive.exec(QStringLiteral("delete from maindata where id = 300"));
    ArchiveRowSource rows(archive.connection());
    QList<qint32> dense; // every other row of the middle, read by their range
    for (qint32 id = 200; id <= 2200; id += 2)
        dense << id;
    QList<qint32> farApart = dense; // the same rows and one far beyond the table: read in batches
    farApart << 5000000;
    for (const QList<qint32> &ids : {dense, farApart}) {
        const IdValues v = rows.columnOfIds(ids, QStringLiteral("dTitle"));
        QMap<qint32, QString> got;
        for (qsizetype i = 0; i < v.ids.size(); ++i) {
            EXPECT_FALSE(got.contains(v.ids[i])) << v.ids[i];
            got.insert(v.ids[i], v.values[i].toString());
        }
        EXPECT_EQ(got.size(), dense.size() - 1); // id 300 is gone
        for (qint32 id : dense) {
            if (id != 300)
                EXPECT_EQ(got.value(id), QStringLiteral("T%1").arg(id)) << id;
        }
    }
}
