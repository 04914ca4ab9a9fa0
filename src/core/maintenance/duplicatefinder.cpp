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

DuplicateFields DuplicateFields::of(DuplicateMethod method)
{
    DuplicateFields f;
    switch (method) {
    case DuplicateMethod::Size:
        f.fileSize = true;
        break;
    case DuplicateMethod::ArtistTitleAlbum:
        f.album = true;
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
                              const std::function<void(const DuplicateRow &)> &take)
{
    if (!fields.any())
        return 0;
    const TagKeys keys = tagKeysOf(fields);
    const int keyCount = int(keys.expressions.size());
    // Every row in listing order; a value's rows are listed once a second row shares it.
    Statement q(connection, QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, ")
                                + keys.expressions.join(QStringLiteral(", "))
                                + QStringLiteral(" FROM maindata ORDER BY ") + keys.orderBy.join(QStringLiteral(", "))
                                + QStringLiteral(", id"));
    QList<QByteArray> current(keyCount);
    QList<QByteArray> next(keyCount);
    DuplicateRow held;
    bool haveHeld = false;
    bool listing = false; // the current value's rows are being listed
    qint32 group = 0;
    while (q.next()) {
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
            }
            row.group = group;
            take(row);
            continue;
        }
        std::swap(current, next);
        held = std::move(row);
        haveHeld = true;
        listing = false;
    }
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
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    std::thread helper;
    if (count > 1 && std::thread::hardware_concurrency() > 1) {
        helper = std::thread([&] {
            for (qsizetype i = 0; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;)
                work(i);
        });
    }
    bool stopped = false;
    for (;;) {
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
    if (helper.joinable())
        helper.join();
    return !stopped;
}

} // namespace

DuplicateGroups groupByContent(const QList<ContentCandidate> &files, MaintenanceProgress &progress)
{
    DuplicateGroups result;

    // Stream keys first, from what the archive knows: only files whose key another file shares
    // can share a payload. `keyGroup` numbers the shared keys.
    QList<qsizetype> byKey(files.size());
    std::iota(byKey.begin(), byKey.end(), qsizetype(0));
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](qsizetype a, qsizetype b) { return files.at(a).streamKey < files.at(b).streamKey; });
    struct Measured {
        qsizetype file;  // index into `files`
        qint32 keyGroup; // files of other key groups never share a payload with this one
        AudioPayload payload;
        bool readable = false;
    };
    std::vector<Measured> measured;
    for (qsizetype i = 0; i < byKey.size();) {
        qsizetype j = i + 1;
        while (j < byKey.size() && files.at(byKey.at(j)).streamKey == files.at(byKey.at(i)).streamKey)
            ++j;
        if (j - i >= 2) {
            const qint32 group = qint32(measured.empty() ? 0 : measured.back().keyGroup + 1);
            for (qsizetype k = i; k < j; ++k)
                measured.push_back({byKey.at(k), group, {}});
        }
        i = j;
    }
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
            const std::optional<AudioPayload> p = findAudioPayload(files.at(m.file).path);
            m.readable = p.has_value();
            if (p)
                m.payload = *p;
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
    std::vector<const Measured *> sized;
    sized.reserve(measured.size());
    for (const Measured &m : measured) {
        if (!m.readable)
            ++result.unreadable;
        else if (m.payload.size > 0)
            sized.push_back(&m);
    }
    std::stable_sort(sized.begin(), sized.end(), [](const Measured *a, const Measured *b) {
        return std::tie(a->keyGroup, a->payload.size) < std::tie(b->keyGroup, b->payload.size);
    });
    std::vector<const Measured *> toRead;
    for (size_t i = 0; i < sized.size();) {
        size_t j = i + 1;
        while (j < sized.size() && sized[j]->keyGroup == sized[i]->keyGroup
               && sized[j]->payload.size == sized[i]->payload.size)
            ++j;
        if (j - i >= 2)
            toRead.insert(toRead.end(), sized.begin() + qsizetype(i), sized.begin() + qsizetype(j));
        i = j;
    }
    std::sort(toRead.begin(), toRead.end(), [](const Measured *a, const Measured *b) { return a->file < b->file; });
    qint64 totalBytes = 0;
    for (const Measured *m : toRead)
        totalBytes += m->payload.size;

    struct Hashed {
        qint32 keyGroup;
        qint64 size;
        quint64 hash;
        qint32 id;
        qint64 bytesRead;
        bool done;
        bool ok;
    };
    std::vector<Hashed> hashed(toRead.size());
    std::atomic<qint64> doneBytes{0};
    std::atomic<qint64> hashedCount{0};
    progress.begin(MaintenanceProgress::Stage::ComparingFiles, totalBytes);
    const bool readAll = shareWork(
        qsizetype(toRead.size()),
        [&](qsizetype i) {
            const Measured &m = *toRead[size_t(i)];
            Hashed &h = hashed[size_t(i)];
            h = {m.keyGroup, m.payload.size, 0, files.at(m.file).id, 0, true, false};
            const std::optional<quint64> value = hashAudioPayload(files.at(m.file).path, m.payload, &h.bytesRead);
            if (value) {
                h.hash = *value;
                h.ok = true;
                hashedCount.fetch_add(1, std::memory_order_relaxed);
            }
            doneBytes.fetch_add(m.payload.size, std::memory_order_relaxed);
        },
        [&] {
            progress.advance(doneBytes.load(std::memory_order_relaxed), hashedCount.load(std::memory_order_relaxed));
            return progress.isCancelled();
        });
    if (readAll)
        progress.advance(totalBytes, hashedCount.load());
    progress.end();
    result.cancelled = !readAll;

    // Equal (key, size, hash): one group, its rows by id; groups in the order of their first row.
    std::vector<Hashed> equal;
    equal.reserve(hashed.size());
    for (const Hashed &h : hashed) {
        if (!h.done)
            continue; // not reached before the search was cancelled
        ++result.candidatesRead;
        result.bytesRead += h.bytesRead;
        if (h.ok)
            equal.push_back(h);
        else
            ++result.unreadable;
    }
    std::sort(equal.begin(), equal.end(), [](const Hashed &a, const Hashed &b) {
        return std::tie(a.keyGroup, a.size, a.hash, a.id) < std::tie(b.keyGroup, b.size, b.hash, b.id);
    });
    for (size_t i = 0; i < equal.size();) {
        size_t j = i + 1;
        while (j < equal.size() && equal[j].keyGroup == equal[i].keyGroup && equal[j].size == equal[i].size
               && equal[j].hash == equal[i].hash)
            ++j;
        if (j - i >= 2) {
            QList<qint32> group;
            for (size_t k = i; k < j; ++k)
                group << equal[k].id;
            result.groups << group;
        }
        i = j;
    }
    std::sort(result.groups.begin(), result.groups.end(),
              [](const QList<qint32> &a, const QList<qint32> &b) { return a.first() < b.first(); });
    return result;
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

DuplicateGroups findDuplicatesByContent(Connection &connection, const RowLocator &locate, MaintenanceProgress &progress)
{
    QList<ContentCandidate> files;
    qint64 absent = 0;
    {
        Statement q(connection,
                    QStringLiteral("SELECT id, dPath, dDriveSerialNumber, dDriveLabel, dFormat, dMPEGVersion, "
                                   "dMPEGLayer, dMPEGBitrate, dMPEGFrequency, dChannelMode, dMPEGFrames, "
                                   "dLength FROM maindata ORDER BY id"));
        while (q.next()) {
            const FileLocation where = locate(q.toText(2), q.toText(3), q.toText(1));
            if (where.isAvailable())
                files.append({q.toInt(0), where.path,
                              streamKeyOf(q.toInt64(4), q.toInt64(5), q.toInt64(6), q.toInt64(7), q.toInt64(8),
                                          q.toInt64(9), q.toInt64(10), q.toDouble(11))});
            else
                ++absent;
        }
    }
    DuplicateGroups result = groupByContent(files, progress);
    result.absentLeftOut = absent;
    return result;
}

} // namespace kolvane
