#pragma once

#include "id3v2frame.h"

namespace kolvane::tags {

// Where the audio of a file ends: before the ID3v1 record and the APE tag at its end, in either
// order (writers differ), and before several of them where a writer appended more than one.
// `begin` is where the audio starts (after the leading ID3v2 tags), `end` the file's size; the
// result lies between them.
qint64 endOfTrailingTags(const ByteFetch &fetch, qint64 begin, qint64 end);

} // namespace kolvane::tags
