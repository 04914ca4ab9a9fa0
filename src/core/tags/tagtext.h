#pragma once

#include <QByteArray>
#include <QString>

namespace kolvane::tags {

// Small text helpers shared by the tag readers and writers.

// Removes every character with a code of 0x20 or less (blanks, zero bytes, control characters)
// from the right end, or from both ends.
QString trimmedRight(const QString &text);
QString trimmedBoth(const QString &text);

// Whether every character of `text` has a code of 0xFF or less (fits ISO-8859-1).
bool fitsLatin1(const QString &text);

// `text` as ISO-8859-1 bytes; a character that does not fit becomes "?".
QByteArray toLatin1Lossy(const QString &text);

// Reads a big-endian number of 2 to 4 bytes at `offset`; the caller checks the bounds.
quint32 bigEndian32(const char *p);
quint32 bigEndian24(const char *p);
// A 28-bit number from four bytes of seven bits each (the most significant bit of each is ignored).
quint32 synchsafe32(const char *p);
void putBigEndian32(char *p, quint32 value);
void putSynchsafe32(char *p, quint32 value);

// The same over bytes (ASCII controls and blanks).
QByteArray trimmedBoth(const QByteArray &bytes);

// Decodes a UTF-8 value (sequences of one to four bytes). A sequence cut off by the end of the
// value (as when a long value was read cut to a fixed length) is dropped; any other invalid byte
// makes the whole value read as ISO-8859-1 instead, so nothing is lost.
QString decodeUtf8OrLatin1(const QByteArray &bytes);

// The number before the first "/" (the whole text when there is none); 0 when it is not a whole
// number. Track numbers are kept as their low byte by the callers.
qint64 leadingTrackNumber(const QString &text);

} // namespace kolvane::tags
