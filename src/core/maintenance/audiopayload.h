#pragma once

#include <QString>

#include <optional>

namespace kolvane {

// The audio bytes of a file: what lies between a leading ID3v2 tag and the APE and ID3v1 tags
// at its end. Two files with the same payload hold the same recording, whatever their tags say.
struct AudioPayload {
    qint64 offset = 0;
    qint64 size = 0;
    qint64 fileSize = 0;
};

// Finds the payload of a file by reading its first 10 bytes and its last 160 (and a few more
// when it ends in several tags); nothing when the file cannot be opened or read.
std::optional<AudioPayload> findAudioPayload(const QString &path);

// The 64-bit XXH3 hash of `length` bytes of the file from `offset`, read in large blocks;
// nothing when the file cannot be read that far. `bytesRead`, when given, grows by the bytes read.
std::optional<quint64> hashFileRange(const QString &path, qint64 offset, qint64 length, qint64 *bytesRead = nullptr);

} // namespace kolvane
