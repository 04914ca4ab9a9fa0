// The MP3 report of kolvane-cli show: the two ID3 tags and the MPEG audio stream.
#include "show.h"

#include "tags/filesource.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"

namespace kolvane::cli {

bool showMpegFile(const QString &path, ShowReport &report)
{
    tags::FileSource source;
    if (!source.open(path)) {
        report.error = source.errorString();
        return false;
    }
    tags::TID3v2 id3v2;
    tags::TID3v1 id3v1;
    if (!id3v2.ReadFrom(source)) {
        report.error = QStringLiteral("shorter than 10 bytes");
        return false;
    }
    id3v1.ReadFrom(source);
    report.sections.append(id3v2Section(id3v2));
    report.sections.append(id3v1Section(id3v1));
    return true;
}

} // namespace kolvane::cli
