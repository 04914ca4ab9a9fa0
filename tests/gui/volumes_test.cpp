// The volumes window over a fake list of known volumes (present, absent, a clone in doubt): colours
// like the lists, counts and sizes, the note edited in place, the files opened, "Forget" after a
// question that names the count.
#include "modalanswerer.h"
#include "volumes/volumeswindow.h"

#include <QAction>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace kolvane;
using namespace kolvane::gui;
using kolvane::test::ModalAnswerer;

namespace {

// Builds one entry of the fake list. An absent volume gets an empty current mount point but keeps
// the last one, which the window shows in its place.
KnownVolumeEntry entry(const QString &diskId, const QString &label, VolumePresence presence, qint64 files,
                       const QString &conflict = {})
{
    KnownVolumeEntry e;
    e.volume.diskId = diskId;
    e.volume.label = label;
    e.volume.fileCount = files;
    // Four megabytes for each file: 12 files give 12 * 4 * 1024 * 1024 = 50331648 bytes, which the
    // size column is checked against.
    e.volume.totalBytes = files * 4 * 1024 * 1024;
    e.volume.lastSeen = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    e.volume.lastMountPoint = QStringLiteral("/media/") + label;
    e.presence = presence;
    e.mountPoint = presence == VolumePresence::Absent ? QString() : QStringLiteral("/media/") + label;
    e.conflict = conflict;
    return e;
}

// Replaces the archive behind the window with lambdas that work on entries and record their calls.
// They capture the fixture, so a window must not outlive it; the tests keep theirs on the stack.
class VolumesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        entries = {entry(QStringLiteral("11112222"), QStringLiteral("MUSIC"), VolumePresence::Present, 12),
                   entry(QStringLiteral("33334444"), QStringLiteral("HOLIDAY"), VolumePresence::Absent, 3),
                   entry(QStringLiteral("55556666"), QStringLiteral("COPY"), VolumePresence::InDoubt, 7,
                         QStringLiteral("2 volumes with the identifier 55556666 are present"))};
        // Reads entries anew at each call, so a volume removed by forget is missing the next time
        // the window asks for the list.
        services.list = [this] { return entries; };
        services.setNote = [this](const QString &id, const QString &note) { notes << id + u'=' + note; };
        services.forget = [this](const QString &id) {
            forgotten << id;
            entries.removeIf([&](const KnownVolumeEntry &e) { return e.volume.diskId == id; });
            // The fixed 12 is the file count of 11112222, the one volume these tests forget.
            return qint64(12);
        };
        services.openFiles = [this](const KnownVolumeEntry &e) { opened << e.volume.diskId; };
    }

    KnownVolumeList entries;
    VolumesServices services;
    QStringList notes, forgotten, opened;
};

} // namespace

TEST_F(VolumesWindowTest, ListsEveryVolumeWithItsStateCountsAndNote)
{
    VolumesWindow w(services);
    w.show();
    QTableWidget *t = w.table();
    ASSERT_EQ(t->rowCount(), 3);
    const struct {
        int row;
        const char *state;
        QColor colour;
    } rows[] = {{0, "Present", QColor(232, 255, 232)},
                {1, "Absent", QColor(255, 215, 215)},
                {2, "In doubt", QColor(255, 236, 179)}};
    // The state is read from one column and the colour from another, so the colour has to cover
    // more than the state cell.
    for (const auto &r : rows) {
        EXPECT_EQ(t->item(r.row, VolumesWindow::State)->text(), QString::fromLatin1(r.state));
        EXPECT_EQ(t->item(r.row, VolumesWindow::Label)->background().color(), r.colour);
    }
    EXPECT_EQ(t->item(0, VolumesWindow::Files)->text(), QStringLiteral("12"));
    // The expected text comes from the system locale too, so the check holds whatever number
    // format the machine uses.
    EXPECT_EQ(t->item(0, VolumesWindow::Size)->text(), QLocale::system().formattedDataSize(12LL * 4 * 1024 * 1024));
    EXPECT_EQ(t->item(1, VolumesWindow::MountPoint)->text(), QStringLiteral("/media/HOLIDAY")); // where it was last
    EXPECT_FALSE(t->item(0, VolumesWindow::LastSeen)->text().isEmpty());
    EXPECT_TRUE(w.conflictText().contains(QStringLiteral("55556666"))) << w.conflictText().toStdString();
    EXPECT_EQ(t->item(2, VolumesWindow::Label)->toolTip(), entries.at(2).conflict);

    // Only the note is edited in place; each edit is stored.
    EXPECT_FALSE(t->item(0, VolumesWindow::Label)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(t->item(1, VolumesWindow::Note)->flags() & Qt::ItemIsEditable);
    // Setting the text counts as an edit, because the table signals a changed item. The window has
    // to pass it on with the identifier of that row.
    t->item(1, VolumesWindow::Note)->setText(QStringLiteral("in the blue box"));
    EXPECT_EQ(notes, QStringList{QStringLiteral("33334444=in the blue box")});

    t->selectRow(1);
    w.openFilesAction()->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("33334444")});
}

// Answers the same question first with No and then with Yes, and checks the service, the signal
// and the table after it.
TEST_F(VolumesWindowTest, ForgetAsksWithTheCountAndRemovesOnlyOnYes)
{
    VolumesWindow w(services);
    w.show();
    int changed = 0;
    // Counts the signal, to show that a refusal announces no change and a removal announces
    // exactly one.
    QObject::connect(&w, &VolumesWindow::archiveChanged, [&] { ++changed; });
    // Row 0 is MUSIC with 12 files, the name and the count the question has to give.
    w.table()->selectRow(0);
    {
        ModalAnswerer answerer({{QStringLiteral("No"), {}}});
        w.forgetAction()->trigger();
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts.at(0).contains(QStringLiteral("MUSIC (11112222)")));
        EXPECT_TRUE(answerer.texts.at(0).contains(QStringLiteral("Its 12 archived files")));
    }
    EXPECT_TRUE(forgotten.isEmpty());
    EXPECT_EQ(changed, 0);
    {
        ModalAnswerer answerer({{QStringLiteral("Yes"), {}}});
        // Nothing is selected anew: after the refusal the row has to be still there and still
        // selected.
        w.forgetAction()->trigger();
    }
    EXPECT_EQ(forgotten, QStringList{QStringLiteral("11112222")});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(w.table()->rowCount(), 2);
    EXPECT_EQ(w.rowOf(QStringLiteral("11112222")), -1);
}
