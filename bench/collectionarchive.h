#pragma once

// The generated archive of the collection benchmarks: bench::rowCount() rows (5,000 artists) and
// the ordered collection "Big" of every tenth row, in a shuffled order.

#include "benchsupport.h"

#include "collections/collectionstore.h"

#include <algorithm>
#include <random>

namespace kolvane::bench {

// Members of "Big": a tenth of the rows.
inline int memberCount()
{
    return std::max(1, rowCount() / 10);
}

// Written once into archivePath("collections") and reused, opened read-only.
inline Connection &collectionArchive()
{
    return generatedArchive("collections", [](const QString &path, int rows) {
        GeneratedRows style;
        style.artist = [](std::mt19937 &rng, int) { return QStringLiteral("Artist %1").arg(rng() % 5000); };
        generateArchive(path, rows, style);
        Connection c;
        c.open(path, Connection::OpenMode::ReadWrite);
        const qint32 id = createCollection(c, QStringLiteral("Big"), CollectionKind::Ordered);
        QList<qint32> ids;
        for (int i = 0; i < memberCount(); ++i)
            ids << 1 + i * 10;
        std::mt19937 rng(5);
        std::shuffle(ids.begin(), ids.end(), rng);
        addToCollection(c, id, ids);
    });
}

} // namespace kolvane::bench
