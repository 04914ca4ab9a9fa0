// Reads an Ogg Opus file from arbitrary bytes, changes its comments, writes and reads again.
#include "fuzzinput.h"
#include "tags/oggopusfile.h"

#include <cstdlib>

// Edits the file in place with values derived from the input's length, then compares a fresh read
// with what was set and what was left alone. A refused read or write is no failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::OggOpusFile;
    using Name = kolvane::tags::VorbisCommentFields::Name;
    const QString path = kolvane::fuzz::writeInput(data, size);
    OggOpusFile opus;
    if (!opus.readFile(path))
        return 0;
    const QString album = opus.value(Name::Album);
    const qint64 samples = opus.samples();
    // 1,500 bytes give 100 letters; a multiple of 700 gives an empty title, which must also
    // compare equal.
    const QString title(int(size % 700), QChar(u'\u00e9'));
    opus.setValue(Name::Title, title);
    opus.setValue(Name::Disc, QString::number(size % 30));
    if (opus.writeFile(path)) {
        OggOpusFile again;
        if (!again.readFile(path) || again.value(Name::Title) != title || again.value(Name::Album) != album
            || again.samples() != samples)
            std::abort();
    }
    return 0;
}
