#pragma once

// Real audio files for the media and import tests: a short sine from sox, encoded by lame and
// oggenc, tagged by mutagen (an independent writer); Monkey's Audio headers built by hand.

#include "testsupport.h"

#include "archive/archiveui.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kolvane::test {

inline bool haveMediaTools()
{
    return haveProgram(QStringLiteral("lame")) && haveProgram(QStringLiteral("sox"))
           && haveProgram(QStringLiteral("oggenc"))
           && runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")})
                      .exitCode
                  == 0;
}

// `seconds` of a 440 Hz sine, 44.1 kHz stereo 16 bit.
inline bool makeWav(const QString &path, double seconds = 1.0)
{
    return runProgram(QStringLiteral("sox"),
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                       QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                       QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")})
               .exitCode
           == 0;
}

inline bool makeMp3(const QString &path, const QStringList &lameArgs = {QStringLiteral("-b"), QStringLiteral("128")})
{
    const QString wav = path + QStringLiteral(".src.wav");
    if (!makeWav(wav))
        return false;
    QStringList args{QStringLiteral("--quiet")};
    args += lameArgs;
    args << wav << path;
    const bool ok = runProgram(QStringLiteral("lame"), args).exitCode == 0;
    QFile::remove(wav);
    return ok;
}

inline bool makeOgg(const QString &path, const QStringList &comments = {})
{
    const QString wav = path + QStringLiteral(".src.wav");
    if (!makeWav(wav))
        return false;
    QStringList args{QStringLiteral("--quiet"), QStringLiteral("-q"), QStringLiteral("2")};
    for (const QString &c : comments)
        args << QStringLiteral("-c") << c;
    args << QStringLiteral("-o") << path << wav;
    const bool ok = runProgram(QStringLiteral("oggenc"), args).exitCode == 0;
    QFile::remove(wav);
    return ok;
}

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xff);
    b[1] = char(v >> 8);
    return b;
}

inline QByteArray le32(quint32 v)
{
    return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16));
}

// A Monkey's Audio file of the old 40-byte header layout (version 3.97) with some frame bytes.
inline void makeMonkey(const QString &path, quint16 flags = 4 | 16, quint32 peak = 12345, quint32 finalBlocks = 1234)
{
    const QByteArray header = "MAC " + le16(3970) + le16(2000) + le16(flags) + le16(2) + le32(44100) + le32(44)
                              + le32(0) + le32(10) + le32(finalBlocks) + le32(peak) + le32(0x01020304);
    writeFile(path, header + QByteArray(4000, '\x77'));
}

// Runs a Python snippet; `args` reach it as sys.argv[1:].
inline RunResult python(const QString &script, const QStringList &args = {})
{
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return runProgram(QStringLiteral("/usr/bin/python3"), all);
}

// Writes an ID3v2.3 tag with mutagen: argv = path, then key=value pairs of
// TIT2 TPE1 TALB TRCK TYER TCON COMM TCOM TENC TCOP TLAN WXXX.
inline bool tagId3v2(const QString &path, const QStringList &pairs)
{
    return python(QStringLiteral(R"PY(
import sys
from mutagen.id3 import ID3, ID3NoHeaderError, Frames, COMM, WXXX, TXXX
try:
    t = ID3(sys.argv[1])
except ID3NoHeaderError:
    t = ID3()
for pair in sys.argv[2:]:
    k, v = pair.split('=', 1)
    if k == 'COMM':
        t.add(COMM(encoding=1, lang='eng', desc='', text=v))
    elif k == 'WXXX':
        t.add(WXXX(encoding=0, desc='', url=v))
    else:
        t.add(Frames[k](encoding=1, text=v))
t.save(sys.argv[1], v2_version=3, v1=0)
)PY"),
                  QStringList{path} + pairs)
               .exitCode
           == 0;
}

// Appends an ID3v1.1 tag (title, artist, album, year, comment, track, genre byte) by hand.
inline void appendId3v1(const QString &path, const QByteArray &title, const QByteArray &artist, const QByteArray &album,
                        const QByteArray &year, const QByteArray &comment, quint8 track, quint8 genre)
{
    const auto field = [](const QByteArray &b, int n) -> QByteArray {
        QByteArray f = b.left(n);
        f.append(QByteArray(n - f.size(), '\0'));
        return f;
    };
    QByteArray tag("TAG");
    tag.append(field(title, 30));
    tag.append(field(artist, 30));
    tag.append(field(album, 30));
    tag.append(field(year, 4));
    tag.append(field(comment, 28));
    tag.append('\0');
    tag.append(char(track));
    tag.append(char(genre));
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(tag);
}

// Writes an APE v2 tag with mutagen: key=value pairs.
inline bool tagApe(const QString &path, const QStringList &pairs)
{
    return python(QStringLiteral(R"PY(
import sys
from mutagen.apev2 import APEv2, APENoHeaderError
try:
    t = APEv2(sys.argv[1])
except APENoHeaderError:
    t = APEv2()
for pair in sys.argv[2:]:
    k, v = pair.split('=', 1)
    t[k] = v
t.save(sys.argv[1])
)PY"),
                  QStringList{path} + pairs)
               .exitCode
           == 0;
}

} // namespace kolvane::test
