#pragma once

// The generated archive of the search benchmarks: bench::rowCount() rows whose artists are made of
// a few words and a number; about 30 % of them begin with "The " (with "Northern", about 34 % of
// the rows contain "the"), and one row in 100,000 has the rare artist "Zyxwv Quartet".

#include "benchsupport.h"

#include <random>

namespace kolvane::bench {

inline const QString kRareArtist = QStringLiteral("Zyxwv Quartet");
inline const QString kExactArtist = QStringLiteral("The Marlow Sound 17");

inline QString searchArtistOf(std::mt19937 &rng, int i)
{
    if (i % 100000 == 4242)
        return kRareArtist;
    static const char *first[] = {"Marlow", "Kestrel", "Ondine", "Brass", "Velvet", "Northern", "Paper",   "Silver",
                                  "Ember",  "Harbor",  "Lumen",  "Quiet", "Ivory",  "Copper",   "Juniper", "Atlas"};
    static const char *second[] = {"Sound", "Lights", "Band", "Orchestra", "Collective", "Trio", "Machines", "Choir"};
    const unsigned r = rng();
    QString name = QString::fromLatin1(first[r % 16]) + QLatin1Char(' ') + QString::fromLatin1(second[(r >> 4) % 8])
                   + QLatin1Char(' ') + QString::number((r >> 8) % 40);
    if ((r >> 16) % 10 < 3)
        name.prepend(QStringLiteral("The "));
    return name;
}

// Written once into archivePath("search") and reused, opened read-only and read through a memory
// map as the desktop program reads its archive.
inline Connection &searchArchive()
{
    GeneratedRows style;
    style.seed = 20261214;
    style.artist = searchArtistOf;
    return readMapped(generatedArchive("search",
                                       [&style](const QString &path, int rows) { generateArchive(path, rows, style); }),
                      true);
}

} // namespace kolvane::bench
