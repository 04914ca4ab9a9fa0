/*
 * Translates between ID3v1 genre numbers and names through one fixed table, where a name's
 * position is its number. Both lookups go through the same list, so a number from 0 to 147 turned
 * into a name and back gives the same number. Neither reports an error: an unknown number gives an
 * empty text and an unknown name gives -1.
 */
#include "genres.h"

namespace kolvane::tags {

// The list is built on the first call, which C++ makes thread-safe for a local static, and the
// returned reference stays valid until the program's static objects are destroyed. The order is
// part of the file format: inserting a name before "Rock" would move it from 17 to 18 and change
// the meaning of bytes already stored in files. Spellings matter as well, because genreIndexOf
// compares against them.
const QStringList &genreNames()
{
    // Indexes 0 to 79 are the original ID3v1 list; 80 to 147 extend it.
    static const QStringList names{
    QStringLiteral("Blues"), QStringLiteral("Classic Rock"), QStringLiteral("Country"),
    QStringLiteral("Dance"), QStringLiteral("Disco"), QStringLiteral("Funk"),
    QStringLiteral("Grunge"), QStringLiteral("Hip-Hop"), QStringLiteral("Jazz"),
    QStringLiteral("Metal"), QStringLiteral("New Age"), QStringLiteral("Oldies"),
    QStringLiteral("Other"), QStringLiteral("Pop"), QStringLiteral("R&B"), QStringLiteral("Rap"),
    QStringLiteral("Reggae"), QStringLiteral("Rock"), QStringLiteral("Techno"),
    QStringLiteral("Industrial"), QStringLiteral("Alternative"), QStringLiteral("Ska"),
    QStringLiteral("Death Metal"), QStringLiteral("Pranks"), QStringLiteral("Soundtrack"),
    QStringLiteral("Euro-Techno"), QStringLiteral("Ambient"), QStringLiteral("Trip-Hop"),
    QStringLiteral("Vocal"), QStringLiteral("Jazz+Funk"), QStringLiteral("Fusion"),
    QStringLiteral("Trance"), QStringLiteral("Classical"), QStringLiteral("Instrumental"),
    QStringLiteral("Acid"), QStringLiteral("House"), QStringLiteral("Game"),
    QStringLiteral("Sound Clip"), QStringLiteral("Gospel"), QStringLiteral("Noise"),
    QStringLiteral("AlternRock"), QStringLiteral("Bass"), QStringLiteral("Soul"),
    QStringLiteral("Punk"), QStringLiteral("Space"), QStringLiteral("Meditative"),
    QStringLiteral("Instrumental Pop"), QStringLiteral("Instrumental Rock"),
    QStringLiteral("Ethnic"), QStringLiteral("Gothic"), QStringLiteral("Darkwave"),
    QStringLiteral("Techno-Industrial"), QStringLiteral("Electronic"), QStringLiteral("Pop-Folk"),
    QStringLiteral("Eurodance"), QStringLiteral("Dream"), QStringLiteral("Southern Rock"),
    QStringLiteral("Comedy"), QStringLiteral("Cult"), QStringLiteral("Gangsta"),
    QStringLiteral("Top 40"), QStringLiteral("Christian Rap"), QStringLiteral("Pop/Funk"),
    QStringLiteral("Jungle"), QStringLiteral("Native American"), QStringLiteral("Cabaret"),
    QStringLiteral("New Wave"), QStringLiteral("Psychadelic"), QStringLiteral("Rave"),
    QStringLiteral("Showtunes"), QStringLiteral("Trailer"), QStringLiteral("Lo-Fi"),
    QStringLiteral("Tribal"), QStringLiteral("Acid Punk"), QStringLiteral("Acid Jazz"),
    QStringLiteral("Polka"), QStringLiteral("Retro"), QStringLiteral("Musical"),
    QStringLiteral("Rock & Roll"), QStringLiteral("Hard Rock"), QStringLiteral("Folk"),
    QStringLiteral("Folk-Rock"), QStringLiteral("National Folk"), QStringLiteral("Swing"),
    QStringLiteral("Fast Fusion"), QStringLiteral("Bebob"), QStringLiteral("Latin"),
    QStringLiteral("Revival"), QStringLiteral("Celtic"), QStringLiteral("Bluegrass"),
    QStringLiteral("Avantgarde"), QStringLiteral("Gothic Rock"), QStringLiteral("Progessive Rock"),
    QStringLiteral("Psychedelic Rock"), QStringLiteral("Symphonic Rock"),
    QStringLiteral("Slow Rock"), QStringLiteral("Big Band"), QStringLiteral("Chorus"),
    QStringLiteral("Easy Listening"), QStringLiteral("Acoustic"), QStringLiteral("Humour"),
    QStringLiteral("Speech"), QStringLiteral("Chanson"), QStringLiteral("Opera"),
    QStringLiteral("Chamber Music"), QStringLiteral("Sonata"), QStringLiteral("Symphony"),
    QStringLiteral("Booty Bass"), QStringLiteral("Primus"), QStringLiteral("Porn Groove"),
    QStringLiteral("Satire"), QStringLiteral("Slow Jam"), QStringLiteral("Club"),
    QStringLiteral("Tango"), QStringLiteral("Samba"), QStringLiteral("Folklore"),
    QStringLiteral("Ballad"), QStringLiteral("Power Ballad"), QStringLiteral("Rhythmic Soul"),
    QStringLiteral("Freestyle"), QStringLiteral("Duet"), QStringLiteral("Punk Rock"),
    QStringLiteral("Drum Solo"), QStringLiteral("A capella"), QStringLiteral("Euro-House"),
    QStringLiteral("Dance Hall"), QStringLiteral("Goa"), QStringLiteral("Drum & Bass"),
    QStringLiteral("Club-House"), QStringLiteral("Hardcore"), QStringLiteral("Terror"),
    QStringLiteral("Indie"), QStringLiteral("BritPop"), QStringLiteral("Negerpunk"),
    QStringLiteral("Polsk Punk"), QStringLiteral("Beat"), QStringLiteral("Christian Gangsta Rap"),
    QStringLiteral("Heavy Metal"), QStringLiteral("Black Metal"), QStringLiteral("Crossover"),
    QStringLiteral("Contemporary Christian"), QStringLiteral("Christian Rock"),
    QStringLiteral("Merengue"), QStringLiteral("Salsa"), QStringLiteral("Trash Metal"),
    QStringLiteral("Anime"), QStringLiteral("JPop"), QStringLiteral("Synthpop"),
    };
    return names;
}

// Accepts any int, so a genre byte can be passed without a check: 17 gives "Rock", while 148, 255
// (the value TID3v1 uses for no genre) and -1 give an empty text.
QString genreNameAt(int index)
{
    const QStringList &names = genreNames();
    // The limit comes from the list itself, not from kGenreCount, so at() stays within bounds even
    // if the two were to differ. The test for negative numbers must come first, since at()
    // requires a valid index.
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// Searches from index 0 and compares whole names, ignoring case only. "hip-hop" gives 7, but "Hip
// Hop" or "Rock" with a trailing space gives -1, so callers must trim beforehand. An empty name
// also gives -1, as the table has no empty entry.
int genreIndexOf(const QString &name)
{
    const QStringList &names = genreNames();
    for (int i = 0; i < names.size(); ++i) {
        // Comparing the full text keeps names that contain one another apart: "Rock" passes over
        // "Classic Rock" at 1 and stops at 17.
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    // Callers should test for -1 before narrowing the result: converted to quint8 it becomes 255,
    // the same value TID3v1 starts with for no genre.
    return -1;
}

} // namespace kolvane::tags
