// Reads a FLAC file from arbitrary bytes, changes its comments, writes and reads again: the
// change reads back and the audio frames are unchanged.
#include "fuzzinput.h"
#include "tags/flacfile.h"

#include <QFile>

#include <cstdlib>

// The input is written to a file, edited and rewritten there through one reader, then checked
// through a second that shares no state with the first. Input that cannot be read, or a write that
// is refused, ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using kolvane::tags::FlacFile;
    using kolvane::tags::TagFields;
    const QString path = kolvane::fuzz::writeInput(data, size);
    FlacFile flac;
    if (!flac.readFile(path))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Cut from the input bytes by the first read's offsets, since the write below changes the file
    // itself.
    const QByteArray frames = input.mid(flac.audioStart(), flac.audioLength());
    TagFields fields;
    // 1,500 bytes give 100 letters, track 100 and disc 2.
    fields.title = QString(int(size % 700), QChar(u'\u00e9'));
    fields.track = int(size % 200);
    flac.setFields(fields, kolvane::tags::FieldMask(kolvane::tags::Field::Title) | kolvane::tags::Field::Track);
    flac.setDisc(int(size % 7));
    if (flac.writeFile(path)) {
        FlacFile again;
        if (!again.readFile(path) || again.commentValues().fields.title != fields.title
            || again.commentValues().fields.track != fields.track || again.commentValues().disc != int(size % 7))
            std::abort();
        QFile f(path);
        // The new comments can move the audio, so the offsets come from the second read.
        if (!f.open(QIODevice::ReadOnly) || f.readAll().mid(again.audioStart(), again.audioLength()) != frames)
            std::abort();
    }
    return 0;
}
