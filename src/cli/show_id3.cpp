// The ID3 sections of kolvane-cli show.
#include "show.h"

#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"

namespace kolvane::cli {

// Used by the MP3, Monkey's Audio and Ogg reports. A missing tag gives a section with the single
// field Present = false, which keeps it distinct from a tag whose fields are empty.
ShowSection id3v2Section(const tags::Id3v2Tag &tag)
{
    ShowSection s{QStringLiteral("ID3v2"), {}};
    s.add(QStringLiteral("Present"), tag.present());
    if (!tag.present())
        return s;
    // Only the number after "2." comes from the tag, so a tagVersion() of 3 is shown as 2.3.
    s.add(QStringLiteral("Version"), QStringLiteral("2.%1").arg(tag.tagVersion()));
    s.add(QStringLiteral("Size"), tag.tagSize());
    s.add(QStringLiteral("Title"), tag.title());
    s.add(QStringLiteral("Artist"), tag.artist());
    s.add(QStringLiteral("Album"), tag.album());
    // The cast makes the QVariant hold a plain int, one of the types ShowField allows for a value.
    s.add(QStringLiteral("Track"), int(tag.track()));
    s.add(QStringLiteral("TrackText"), tag.trackText());
    s.add(QStringLiteral("Year"), tag.year());
    s.add(QStringLiteral("Genre"), tag.genre());
    s.add(QStringLiteral("Comment"), tag.comment());
    s.add(QStringLiteral("Composer"), tag.composer());
    s.add(QStringLiteral("Encoder"), tag.encoder());
    s.add(QStringLiteral("Copyright"), tag.copyright());
    s.add(QStringLiteral("Language"), tag.language());
    s.add(QStringLiteral("Link"), tag.link());
    return s;
}

// Follows the same rule as id3v2Section: without a tag, the section ends after Present.
ShowSection id3v1Section(const tags::Id3v1Tag &tag)
{
    ShowSection s{QStringLiteral("ID3v1"), {}};
    s.add(QStringLiteral("Present"), tag.present());
    if (!tag.present())
        return s;
    // tagVersion() is a code here, not the number shown: 2 gives "1.1" and every other value gives
    // "1.0".
    s.add(QStringLiteral("Version"), tag.tagVersion() == 2 ? QStringLiteral("1.1") : QStringLiteral("1.0"));
    s.add(QStringLiteral("Title"), tag.title());
    s.add(QStringLiteral("Artist"), tag.artist());
    s.add(QStringLiteral("Album"), tag.album());
    s.add(QStringLiteral("Year"), tag.year());
    s.add(QStringLiteral("Comment"), tag.comment());
    s.add(QStringLiteral("Track"), int(tag.track()));
    // The stored index is shown beside the name looked up for it, so an index without a useful
    // name can still be read.
    s.add(QStringLiteral("GenreIndex"), int(tag.genreIndex()));
    s.add(QStringLiteral("Genre"), tag.genreName());
    return s;
}

} // namespace kolvane::cli
