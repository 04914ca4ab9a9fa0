// The ID3 sections of kolvane-cli show.
#include "show.h"

#include "tags/id3v1.h"
#include "tags/id3v2.h"

namespace kolvane::cli {

ShowSection id3v2Section(const tags::TID3v2 &tag)
{
    ShowSection s{QStringLiteral("ID3v2"), {}};
    s.add(QStringLiteral("Present"), tag.Present());
    if (!tag.Present())
        return s;
    s.add(QStringLiteral("Version"), QStringLiteral("2.%1").arg(tag.TagVersion()));
    s.add(QStringLiteral("Size"), tag.TagSize());
    s.add(QStringLiteral("Title"), tag.Title());
    s.add(QStringLiteral("Artist"), tag.Artist());
    s.add(QStringLiteral("Album"), tag.Album());
    s.add(QStringLiteral("Track"), int(tag.Track()));
    s.add(QStringLiteral("TrackText"), tag.TrackText());
    s.add(QStringLiteral("Year"), tag.Year());
    s.add(QStringLiteral("Genre"), tag.Genre());
    s.add(QStringLiteral("Comment"), tag.Comment());
    s.add(QStringLiteral("Composer"), tag.Composer());
    s.add(QStringLiteral("Encoder"), tag.Encoder());
    s.add(QStringLiteral("Copyright"), tag.Copyright());
    s.add(QStringLiteral("Language"), tag.Language());
    s.add(QStringLiteral("Link"), tag.Link());
    return s;
}

ShowSection id3v1Section(const tags::TID3v1 &tag)
{
    ShowSection s{QStringLiteral("ID3v1"), {}};
    s.add(QStringLiteral("Present"), tag.Present());
    if (!tag.Present())
        return s;
    s.add(QStringLiteral("Version"), tag.TagVersion() == 2 ? QStringLiteral("1.1") : QStringLiteral("1.0"));
    s.add(QStringLiteral("Title"), tag.Title());
    s.add(QStringLiteral("Artist"), tag.Artist());
    s.add(QStringLiteral("Album"), tag.Album());
    s.add(QStringLiteral("Year"), tag.Year());
    s.add(QStringLiteral("Comment"), tag.Comment());
    s.add(QStringLiteral("Track"), int(tag.Track()));
    s.add(QStringLiteral("GenreIndex"), int(tag.GenreIndex()));
    s.add(QStringLiteral("Genre"), tag.GenreName());
    return s;
}

} // namespace kolvane::cli
