#pragma once

#include "id3v2frame.h"
#include "id3v2tag.h"

#include <array>

namespace kolvane::tags::id3v2 {

// The sixteen frames reading picks, in the order of their slots. The first twelve carry the
// fields; 13 to 16 stand in for an empty year, artist, title and album.
enum Slot {
    SlotTitle,
    SlotArtist,
    SlotAlbum,
    SlotTrack,
    SlotYear,
    SlotGenre,
    SlotComment,
    SlotComposer,
    SlotEncoder,
    SlotCopyright,
    SlotLanguage,
    SlotLink,
    SlotRecordingTime,
    SlotOriginalArtist,
    SlotContentGroup,
    SlotOriginalAlbum,
    SlotCount
};

// The slot a frame identifier fills in a version, or -1.
int slotOf(const QByteArray &id, int version);
// A slot's identifier in version 2.3.
QByteArray slotId23(int slot);

// Content longer than this is cut when a field is read from it.
constexpr qsizetype kContentLimit = 500;

// A tag as found at the start of a file.
struct LoadedTag {
    bool present = false; // the file begins with "ID3"
    Id3v2Header header;
    qint64 tagSize = 0;      // 0 when absent or larger than the file
    bool framesRead = false; // the version is readable and the frames were scanned
    std::vector<Id3v2Frame> frames;
    bool tagUnsynchronised() const { return header.unsynchronised(); }
};

// Reads the tag through `fetch` (absolute file offsets). `dataLimit` and `wanted` as for scanFrames.
LoadedTag loadTag(const ByteFetch &fetch, qint64 fileSize, qint64 dataLimit,
                  const std::function<bool(const QByteArray &)> &wanted);

// The frame each slot takes (an index into tag.frames, or -1) and its content.
struct SlotPicks {
    std::array<int, SlotCount> frame;
    std::array<QByteArray, SlotCount> content;
};
SlotPicks pickSlots(const LoadedTag &tag);

// The fields the picked contents give.
Id3v2Fields fieldsFromPicks(const SlotPicks &picks);

} // namespace kolvane::tags::id3v2

namespace kolvane::tags::id3v2 {

// Writing: the version of the tag that replaces `old`: 4 for a tag of version 2.4, else 3 (no tag,
// or a tag of version 2.2 or 2.3).
int writtenVersion(const LoadedTag &old);

// The frames of the new tag (of writtenVersion(old)), from the old tag and the fields wanted.
// Every frame of the old tag is carried (a 2.4 frame unchanged; a 2.2 frame converted to 2.3:
// identifier, encodings) except the ones that held a field the caller changed; each changed,
// non-empty field gets a new frame in ISO-8859-1 when every character fits, else in UTF-16 with a
// byte-order mark (2.3) or UTF-8 (2.4). In 2.4 the year is written as the recording time.
std::vector<Id3v2Frame> planFrames(const LoadedTag &old, const Id3v2Fields &wanted);

// One frame of version 2.2 or 2.3 as 2.3 frames: none when it has no 2.3 form (an unknown 2.2
// identifier).
std::vector<Id3v2Frame> convertTo23(const Id3v2Frame &frame, int version);

// The bytes of a tag of `version` (3 or 4): header, frames (2.4: synchsafe sizes), then `padding`
// zero bytes. Nullopt when the tag would be larger than a tag can say (256 MB).
std::optional<QByteArray> renderTag(const std::vector<Id3v2Frame> &frames, qint64 padding, int version);

// The size of the frames of a tag with its header, without padding.
qint64 neededSize(const std::vector<Id3v2Frame> &frames);

} // namespace kolvane::tags::id3v2
