#pragma once

#include <QString>

#include <optional>

namespace kolvane {

// The audio bytes of a file. Two files with the same payload hold the same recording, whatever
// their tags say:
// - an Ogg stream: the bytes of its packets but the comment packet (the second), whatever pages
//   carry them, so that a comment of another size (pages laid out anew) changes nothing;
// - a RIFF/WAVE file: the data chunk (not the INFO list, an ID3v2 chunk or the RIFF size);
// - any other file: what lies between a leading ID3v2 tag and the APE and ID3v1 tags at its end.
struct AudioPayload {
    enum class Kind { Bytes, OggPackets };
    Kind kind = Kind::Bytes;
    qint64 offset = 0; // Bytes: the first byte; OggPackets: the first page
    qint64 size = 0;   // the number of payload bytes
    qint64 fileSize = 0;
};

// Finds the payload of a file. Other files: its first 10 bytes and its last 160 (and a few more
// when it ends in several tags); WAV: the chunk headers; Ogg: every page header. Nothing when the
// file cannot be opened or read.
std::optional<AudioPayload> findAudioPayload(const QString &path);

// The 64-bit XXH3 hash of the payload's bytes, in their order; nothing when the file cannot be
// read or no longer holds that many. `bytesRead`, when given, grows by the payload bytes read.
std::optional<quint64> hashAudioPayload(const QString &path, const AudioPayload &payload, qint64 *bytesRead = nullptr);

// The 64-bit XXH3 hash of `length` bytes of the file from `offset`, read in large blocks;
// nothing when the file cannot be read that far. `bytesRead`, when given, grows by the bytes read.
std::optional<quint64> hashFileRange(const QString &path, qint64 offset, qint64 length, qint64 *bytesRead = nullptr);

} // namespace kolvane
