#include "maintenance/duplicatefinder.h"

#include "archive/connection.h"
#include "archive/statement.h"
#include "maintenance/audiopayload.h"
#include "media/mediarecords.h"

#include <QHash>

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

namespace kolvane {

// Content and Custom choose no field here, and findDuplicatesByTags answers an empty choice with
// an empty result.
DuplicateFields DuplicateFields::of(DuplicateMethod method)
{
    DuplicateFields f;
    switch (method) {
    case DuplicateMethod::Size:
        f.fileSize = true;
        break;
    case DuplicateMethod::ArtistTitleAlbum:
        f.album = true;
        // The album variant is the artist and title variant plus one field, so it continues into
        // that case.
        [[fallthrough]];
    case DuplicateMethod::ArtistTitle:
        f.artist = true;
        f.title = true;
        break;
    case DuplicateMethod::Content:
    case DuplicateMethod::Custom:
        break;
    }
    return f;
}

namespace {

// The grouping expressions of the chosen fields, in listing order: the first chosen of artist,
// title, album, track, size leads; texts are listed descending, numbers ascending.
struct TagKeys {
    QStringList expressions;
    QStringList orderBy;
    // Untagged rows (every chosen text empty) are no one's duplicates: empty when no text is chosen.
    QStringList tagged;
};

TagKeys tagKeysOf(const DuplicateFields &fields)
{
    struct Key {
        bool chosen;
        const char *column;
        bool text;
    };
    const Key keys[] = {{fields.artist, "dArtist", true},
                        {fields.title, "dTitle", true},
                        {fields.album, "dAlbum", true},
                        {fields.track, "dTrack", false},
                        {fields.fileSize, "dFileSize", false}};
    TagKeys out;
    for (const Key &k : keys) {
        if (!k.chosen)
            continue;
        const QString column = QLatin1String(k.column);
        // An absent value (NULL) is the empty text or 0, as the windows show it.
        const QString expr = k.text ? QStringLiteral("kolvane_upper(coalesce(%1, ''))").arg(column)
                                    : QStringLiteral("coalesce(%1, 0)").arg(column);
        out.expressions << expr;
        out.orderBy << expr + (k.text ? QStringLiteral(" DESC") : QString());
        if (k.text)
            out.tagged << QStringLiteral("trim(coalesce(%1, '')) <> ''").arg(column);
    }
    return out;
}

} // namespace

DuplicateGroups findDuplicatesByTags(Connection &connection, const DuplicateFields &fields)
{
    DuplicateGroups result;
    forEachDuplicateByTags(connection, fields, [&result](const DuplicateRow &row) {
        if (row.group > result.groups.size())
            result.groups.append(QList<qint32>());
        result.groups.last() << row.id;
    });
    return result;
}

qint64 forEachDuplicateByTags(Connection &connection, const DuplicateFields &fields,
                              const std::function<void(const DuplicateRow &)> &take, MaintenanceProgress *progress,
                              bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (!fields.any())
        return 0;
    if (progress) {
        Statement count(connection, QStringLiteral("SELECT count(*) FROM maindata"));
        progress->begin(MaintenanceProgress::Stage::ComparingFiles, count.next() ? count.toInt64(0) : 0);
    }
    const TagKeys keys = tagKeysOf(fields);
    const int keyCount = int(keys.expressions.size());
    // Every row in listing order; a value's rows are listed once a second row shares it.
    Statement q(connection,
                QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, ")
                    + keys.expressions.join(QStringLiteral(", ")) + QStringLiteral(" FROM maindata")
                    + (keys.tagged.isEmpty() ? QString()
                                             : QStringLiteral(" WHERE ") + keys.tagged.join(QStringLiteral(" OR ")))
                    + QStringLiteral(" ORDER BY ") + keys.orderBy.join(QStringLiteral(", ")) + QStringLiteral(", id"));
    QList<QByteArray> current(keyCount);
    QList<QByteArray> next(keyCount);
    DuplicateRow held;
    bool haveHeld = false;
    bool listing = false; // the current value's rows are being listed
    qint32 group = 0;
    qint64 walked = 0;
    qint64 listed = 0;
    qint64 checked = -256;
    while (q.next()) {
        // Between whole values only, so that a cancelled walk never leaves half a group listed.
        if (progress && !listing && walked - checked >= 256) {
            checked = walked;
            progress->advance(walked, listed);
            if (progress->isCancelled()) {
                if (cancelled)
                    *cancelled = true;
                break;
            }
        }
        ++walked;
        for (int i = 0; i < keyCount; ++i)
            next[i] = q.toBytes(4 + i);
        DuplicateRow row;
        row.id = q.toInt(0);
        row.path = q.toText(1);
        row.diskId = q.toText(2);
        row.label = q.toText(3);
        if (haveHeld && next == current) {
            if (!listing) {
                listing = true;
                held.group = ++group;
                take(held);
                ++listed;
            }
            row.group = group;
            take(row);
            ++listed;
            continue;
        }
        std::swap(current, next);
        held = std::move(row);
        haveHeld = true;
        listing = false;
    }
    if (progress)
        progress->end();
    return group;
}

namespace {

// Runs work(i) for every i below `count`: on the calling thread and, with a second core, on one
// helper thread, each taking the next index. Between its own items the calling thread calls
// tick(), which returns true to stop (both threads stop at their next item). True when all
// items ran.
template <typename Work, typename Tick>
bool shareWork(qsizetype count, const Work &work, const Tick &tick)
{
    // fetch_add hands each index to exactly one thread. It may run past `count`, which is how a
    // thread learns that nothing is left.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    std::thread helper;
    // One item is not worth a thread. hardware_concurrency() may return 0 when the number is
    // unknown, and then the calling thread does everything.
    if (count > 1 && std::thread::hardware_concurrency() > 1) {
        helper = std::thread([&] {
            for (qsizetype i = 0; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;)
                work(i);
        });
    }
    bool stopped = false;
    for (;;) {
        // Runs on the calling thread alone, so the progress object is never used from the helper.
        // It is also asked once after this thread's last item, and a stop at that point still
        // makes the result false.
        if (tick()) {
            stopped = true;
            stop.store(true);
            break;
        }
        const qsizetype i = next.fetch_add(1);
        if (i >= count)
            break;
        work(i);
    }
    // Needed on both ways out of the loop: the helper uses local variables of this function, and
    // destroying a joinable thread ends the program. After the join its results are visible to the
    // caller.
    if (helper.joinable())
        helper.join();
    return !stopped;
}

} // namespace

namespace {

// The files to compare, held compactly: a million paths cost their UTF-8 bytes and an offset.
class CandidateStore
{
public:
    void append(qint32 id, const QString &path, quint64 key)
    {
        m_ids.push_back(id);
        m_keys.push_back(key);
        m_paths += path.toUtf8();
        m_pathEnds.push_back(m_paths.size());
    }
    void reserve(qint64 n)
    {
        m_ids.reserve(size_t(n));
        m_keys.reserve(size_t(n));
        m_pathEnds.reserve(size_t(n));
    }
    qint32 size() const { return qint32(m_ids.size()); }
    qint32 id(qint32 i) const { return m_ids[size_t(i)]; }
    quint64 key(qint32 i) const { return m_keys[size_t(i)]; }
    QString path(qint32 i) const
    {
        const qsizetype from = i == 0 ? 0 : m_pathEnds[size_t(i - 1)];
        return QString::fromUtf8(m_paths.constData() + from, m_pathEnds[size_t(i)] - from);
    }

private:
    std::vector<qint32> m_ids;
    std::vector<quint64> m_keys;
    QByteArray m_paths;
    std::vector<qsizetype> m_pathEnds;
};

// Groups the store's files (see groupByContent) and hands each listed file to `take` with its
// group number (from 1), group by group; the groups in the order of their first row's id.
DuplicateGroups groupStoredByContent(const CandidateStore &files, MaintenanceProgress &progress,
                                     const std::function<void(qint32 group, qint32 file)> &take)
{
    DuplicateGroups result;

    // Stream keys first, from what the archive knows: only files whose key another file shares
    // can share a payload. `keyGroup` numbers the shared keys.
    std::vector<qint32> byKey(size_t(files.size()));
    std::iota(byKey.begin(), byKey.end(), qint32(0));
    std::stable_sort(byKey.begin(), byKey.end(), [&](qint32 a, qint32 b) { return files.key(a) < files.key(b); });
    // One file whose key another file shares: measured, then (when its payload size is shared
    // too) read. One record per file all the way, so that a million files cost little.
    struct Measured {
        qint32 file;     // index into `files`
        qint32 keyGroup; // files of other key groups never share a payload with this one
        qint64 offset;   // of the payload
        qint64 size;
        quint64 hash;
        AudioPayload::Kind kind;
        bool readable;
        bool wanted; // its key and payload size are shared: to be read
        bool done;   // read (or tried) before any cancel
        bool ok;     // read to its end
    };
    std::vector<Measured> measured;
    {
        size_t shared = 0;
        for (size_t i = 0; i < byKey.size();) {
            size_t j = i + 1;
            while (j < byKey.size() && files.key(byKey[j]) == files.key(byKey[i]))
                ++j;
            if (j - i >= 2)
                shared += j - i;
            i = j;
        }
        measured.reserve(shared);
    }
    for (size_t i = 0; i < byKey.size();) {
        size_t j = i + 1;
        while (j < byKey.size() && files.key(byKey[j]) == files.key(byKey[i]))
            ++j;
        if (j - i >= 2) {
            const qint32 group = qint32(measured.empty() ? 0 : measured.back().keyGroup + 1);
            for (size_t k = i; k < j; ++k)
                measured.push_back({byKey[k], group, 0, 0, 0, AudioPayload::Kind::Bytes, false, false, false, false});
        }
        i = j;
    }
    std::vector<qint32>().swap(byKey);
    // In the order of the list (usually the order the files were added, near their order on disk).
    std::sort(measured.begin(), measured.end(), [](const Measured &a, const Measured &b) { return a.file < b.file; });

    // The payload sizes: the head and tail of each of those files.
    const qsizetype toProbe = qsizetype(measured.size());
    std::atomic<qsizetype> probedCount{0};
    progress.begin(MaintenanceProgress::Stage::CollectingData, toProbe);
    const bool probedAll = shareWork(
        toProbe,
        [&](qsizetype i) {
            Measured &m = measured[size_t(i)];
            const std::optional<AudioPayload> p = findAudioPayload(files.path(m.file));
            m.readable = p.has_value();
            if (p) {
                m.offset = p->offset;
                m.size = p->size;
                m.kind = p->kind;
            }
            probedCount.fetch_add(1, std::memory_order_relaxed);
        },
        [&] {
            progress.advance(probedCount.load(std::memory_order_relaxed), 0);
            return progress.isCancelled();
        });
    if (probedAll)
        progress.advance(toProbe, 0);
    progress.end();
    if (!probedAll) {
        result.cancelled = true;
        return result;
    }
    result.probed = toProbe;

    // Only files whose key and payload size another file shares are read.
    std::vector<qint32> sized;
    for (qint32 i = 0; i < qint32(measured.size()); ++i) {
        const Measured &m = measured[size_t(i)];
        if (!m.readable)
            ++result.unreadable;
        else if (m.size > 0)
            sized.push_back(i);
    }
    std::stable_sort(sized.begin(), sized.end(), [&](qint32 a, qint32 b) {
        return std::tie(measured[size_t(a)].keyGroup, measured[size_t(a)].size)
               < std::tie(measured[size_t(b)].keyGroup, measured[size_t(b)].size);
    });
    for (size_t i = 0; i < sized.size();) {
        const Measured &first = measured[size_t(sized[i])];
        size_t j = i + 1;
        while (j < sized.size() && measured[size_t(sized[j])].keyGroup == first.keyGroup
               && measured[size_t(sized[j])].size == first.size)
            ++j;
        if (j - i >= 2) {
            for (size_t k = i; k < j; ++k)
                measured[size_t(sized[k])].wanted = true;
        }
        i = j;
    }
    std::vector<qint32>().swap(sized);
    // Still in file order.
    std::erase_if(measured, [](const Measured &m) { return !m.wanted; });
    qint64 totalBytes = 0;
    for (const Measured &m : measured)
        totalBytes += m.size;

    std::atomic<qint64> doneBytes{0};
    std::atomic<qint64> hashedCount{0};
    std::atomic<qint64> bytesRead{0};
    progress.begin(MaintenanceProgress::Stage::ComparingFiles, totalBytes);
    const bool readAll = shareWork(
        qsizetype(measured.size()),
        [&](qsizetype i) {
            Measured &m = measured[size_t(i)];
            AudioPayload payload;
            payload.kind = m.kind;
            payload.offset = m.offset;
            payload.size = m.size;
            qint64 read = 0;
            const std::optional<quint64> value = hashAudioPayload(files.path(m.file), payload, &read);
            bytesRead.fetch_add(read, std::memory_order_relaxed);
            m.done = true;
            if (value) {
                m.hash = *value;
                m.ok = true;
                hashedCount.fetch_add(1, std::memory_order_relaxed);
            }
            doneBytes.fetch_add(m.size, std::memory_order_relaxed);
        },
        [&] {
            progress.advance(doneBytes.load(std::memory_order_relaxed), hashedCount.load(std::memory_order_relaxed));
            return progress.isCancelled();
        });
    if (readAll)
        progress.advance(totalBytes, hashedCount.load());
    progress.end();
    result.cancelled = !readAll;
    result.bytesRead = bytesRead.load();
    // Equal (key, size, hash): one group, its rows by id; groups in the order of their first row.
    // Files are in id order, so a file's index orders as its id does.
    std::erase_if(measured, [&result](const Measured &h) {
        if (!h.done)
            return true; // not reached before the search was cancelled
        ++result.candidatesRead;
        if (!h.ok)
            ++result.unreadable;
        return !h.ok;
    });
    std::sort(measured.begin(), measured.end(), [](const Measured &a, const Measured &b) {
        return std::tie(a.keyGroup, a.size, a.hash, a.file) < std::tie(b.keyGroup, b.size, b.hash, b.file);
    });
    struct Span {
        size_t from;
        size_t to;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < measured.size();) {
        size_t j = i + 1;
        while (j < measured.size() && measured[j].keyGroup == measured[i].keyGroup
               && measured[j].size == measured[i].size && measured[j].hash == measured[i].hash)
            ++j;
        if (j - i >= 2)
            spans.push_back({i, j});
        i = j;
    }
    std::sort(spans.begin(), spans.end(),
              [&](const Span &a, const Span &b) { return measured[a.from].file < measured[b.from].file; });
    qint32 group = 0;
    for (const Span &span : spans) {
        ++group;
        for (size_t k = span.from; k < span.to; ++k)
            take(group, measured[k].file);
    }
    result.groupCount = group;
    return result;
}

} // namespace

DuplicateGroups groupByContent(const QList<ContentCandidate> &files, MaintenanceProgress &progress)
{
    // The store wants its files in id order (groups are listed by their first row's id).
    QList<qsizetype> order(files.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return files.at(a).id < files.at(b).id; });
    CandidateStore store;
    for (qsizetype i : order)
        store.append(files.at(i).id, files.at(i).path, files.at(i).streamKey);
    DuplicateGroups result;
    DuplicateGroups counts = groupStoredByContent(store, progress, [&](qint32 group, qint32 file) {
        if (group > result.groups.size())
            result.groups.append(QList<qint32>());
        result.groups.last() << store.id(file);
    });
    counts.groups = std::move(result.groups);
    return counts;
}

quint64 streamKeyOf(qint64 format, qint64 version, qint64 layer, qint64 bitRate, qint64 frequency, qint64 channelMode,
                    qint64 frames, double length)
{
    // An Ogg Vorbis row's bit rate is the file's average, which its comments' size changes.
    if (format == FormatOgg)
        bitRate = 0;
    const qint64 fields[] = {format, version, layer, bitRate, frequency, channelMode, frames};
    char bytes[sizeof fields + sizeof length];
    std::memcpy(bytes, fields, sizeof fields);
    std::memcpy(bytes + sizeof fields, &length, sizeof length);
    // Never 0, the key of files the archive knows nothing about.
    return qMax<quint64>(1, XXH3_64bits(bytes, sizeof bytes));
}

DuplicateGroups findDuplicatesByContent(Connection &connection, const RowLocator &locate, MaintenanceProgress &progress,
                                        const std::function<void(const DuplicateRow &)> &take)
{
    CandidateStore files;
    qint64 absent = 0;
    {
        Statement count(connection, QStringLiteral("SELECT count(*) FROM maindata"));
        if (count.next())
            files.reserve(count.toInt64(0));
        Statement q(connection,
                    QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, dFormat, dMPEGVersion, "
                                   "dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, dMPEGFrames, "
                                   "dLength FROM maindata ORDER BY id"));
        while (q.next()) {
            const FileLocation where = locate(q.toText(2), q.toText(3), q.toText(1));
            if (where.isAvailable())
                files.append(q.toInt(0), where.path,
                             streamKeyOf(q.toInt64(4), q.toInt64(5), q.toInt64(6), q.toInt64(7), q.toInt64(8),
                                         q.toInt64(9), q.toInt64(10), q.toDouble(11)));
            else
                ++absent;
        }
    }
    DuplicateGroups groups;
    DuplicateGroups result = groupStoredByContent(files, progress, [&](qint32 group, qint32 file) {
        if (take) {
            DuplicateRow row;
            row.group = group;
            row.id = files.id(file);
            row.path = files.path(file);
            take(row);
            return;
        }
        if (group > groups.groups.size())
            groups.groups.append(QList<qint32>());
        groups.groups.last() << files.id(file);
    });
    result.groups = std::move(groups.groups);
    result.absentLeftOut = absent;
    return result;
}

} // namespace kolvane
