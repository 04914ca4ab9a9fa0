/*
 * Moves the end of the audio back over ID3v1 records and APE tags, repeating until a pass finds
 * neither, so their order and number do not matter.
 */
#include "trailingtags.h"

#include "apetag.h"
#include "id3v1tag.h"

namespace kolvane::tags {

qint64 endOfTrailingTags(const ByteFetch &fetch, qint64 begin, qint64 end)
{
    for (bool found = true; found;) {
        found = false;
        if (end - begin >= Id3v1Tag::kSize) {
            Id3v1Tag v1;
            v1.parse(fetch(end - Id3v1Tag::kSize, Id3v1Tag::kSize));
            if (v1.present()) {
                end -= Id3v1Tag::kSize;
                found = true;
            }
        }
        if (end - begin < ApeFooter::kSize)
            break;
        const auto footer = ApeFooter::parse(fetch(end - ApeFooter::kSize, ApeFooter::kSize));
        // The lower limit on tagSize makes each pass shrink the range, and the upper one keeps the
        // result from falling before begin.
        if (footer && footer->tagSize >= ApeFooter::kSize && qint64(footer->tagSize) <= end - begin) {
            qint64 tagStart = end - qint64(footer->tagSize);
            // tagSize does not include the header, so it is taken off separately.
            if (footer->hasHeader() && tagStart - ApeFooter::kSize >= begin
                && fetch(tagStart - ApeFooter::kSize, 8) == "APETAGEX")
                tagStart -= ApeFooter::kSize;
            end = tagStart;
            found = true;
        }
    }
    return end;
}

} // namespace kolvane::tags
