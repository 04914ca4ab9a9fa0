// Writing the tag of a WAV file: its ID3v2 chunk, and the entries of its INFO list.
#include "wavfile.h"

#include "atomicwrite.h"
#include "byteorder.h"

#include <QFile>

#include <variant>

namespace kolvane::tags {

namespace {

constexpr qint64 kCopyBlock = 1 << 20;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A piece of the new file: bytes of its own, or a range of the old file.
struct FileRange {
    qint64 offset;
    qint64 length;
};
using Piece = std::variant<QByteArray, FileRange>;

qint64 pieceSize(const Piece &p)
{
    return std::holds_alternative<QByteArray>(p) ? std::get<QByteArray>(p).size() : std::get<FileRange>(p).length;
}

QByteArray chunkHead(const QByteArray &id, qint64 size)
{
    QByteArray head = id;
    appendLe32(head, quint32(size));
    return head;
}

// A chunk of the writer's own: header, data and the pad byte of an odd size.
QByteArray ownChunk(const QByteArray &id, const QByteArray &data)
{
    QByteArray c = chunkHead(id, data.size()) + data;
    if (data.size() & 1)
        c += '\0';
    return c;
}

bool writePieces(QFile &out, FileSource &source, const QList<Piece> &pieces)
{
    for (const Piece &p : pieces) {
        if (const QByteArray *bytes = std::get_if<QByteArray>(&p)) {
            if (out.write(*bytes) != bytes->size())
                return false;
            continue;
        }
        const FileRange range = std::get<FileRange>(p);
        for (qint64 done = 0; done < range.length;) {
            QByteArray block;
            if (!source.readExact(range.offset + done, qMin(kCopyBlock, range.length - done), block)
                || out.write(block) != block.size())
                return false;
            done += block.size();
        }
    }
    return true;
}

} // namespace

bool WavFile::writeTag(const QString &path, const Id3v2Tag &tag, QString *error)
{
    FileSource source;
    if (!source.open(path)) {
        setError(error, source.errorString());
        return false;
    }
    WavFile wav;
    if (!wav.readFrom(source) || !wav.valid()) {
        setError(error, QStringLiteral("not a RIFF/WAVE file of one or two channels"));
        return false;
    }
    if (!wav.m_chunkListWhole || (wav.m_id3v2Chunk < 0 && wav.m_chunks.size() >= kMaxChunks)) {
        setError(error, QStringLiteral("the file's chunk list cannot be read to its end"));
        return false;
    }
    const qint64 realSize = source.size();
    const qint64 riffEnd = wav.m_fileSize;

    QList<Piece> pieces;
    qint64 end = 12; // where the last chunk ends, its pad byte included
    const auto addTag = [&](const QByteArray &id, qint64 oldOffset, qint64 oldLength) {
        const std::optional<QByteArray> bytes = tag.renderOver(source, oldOffset, oldLength, error);
        if (bytes)
            pieces.append(ownChunk(id, *bytes));
        return bytes.has_value();
    };
    for (qsizetype i = 0; i < wav.m_chunks.size(); ++i) {
        const RiffChunk &c = wav.m_chunks.at(i);
        if (c.dataOffset + qint64(c.size) > realSize) {
            setError(error, QStringLiteral("the file's \"%1\" chunk runs past the end of the file")
                                .arg(QString::fromLatin1(c.id)));
            return false;
        }
        end = qMin(c.next(), realSize);
        if (i == wav.m_id3v2Chunk) {
            if (!addTag(c.id, c.dataOffset, c.size))
                return false;
        } else if (i == wav.m_infoChunk && wav.m_info.complete()) {
            RiffInfo info = wav.m_info;
            info.updateFields(tag.id3v2Fields());
            pieces.append(ownChunk("LIST", info.render()));
        } else {
            pieces.append(FileRange{c.dataOffset - 8, end - (c.dataOffset - 8)});
            if (end < c.next())
                pieces.append(QByteArray(1, '\0')); // the pad byte the file's end left out
        }
    }
    if (wav.m_id3v2Chunk < 0 && !addTag("id3 ", 0, 0))
        return false;
    // Bytes too few for a chunk at the end of the RIFF chunk, then whatever follows it.
    if (end < riffEnd)
        pieces.append(FileRange{end, riffEnd - end});
    qint64 riffSize = 4;
    for (const Piece &p : pieces)
        riffSize += pieceSize(p);
    if (riffSize > qint64(0xFFFFFFFF)) {
        setError(error, QStringLiteral("the file would be too large for a RIFF file"));
        return false;
    }
    QByteArray header("RIFF");
    appendLe32(header, quint32(riffSize));
    header += "WAVE";
    pieces.prepend(header);
    const qint64 tailFrom = qMax(end, riffEnd); // a last chunk may reach past a RIFF size too small
    if (tailFrom < realSize)
        pieces.append(FileRange{tailFrom, realSize - tailFrom});
    return replaceFileAtomically(
        path, [&](QFile &out) { return writePieces(out, source, pieces); }, error);
}

} // namespace kolvane::tags
