/*
 * Checks that writing an ID3v2 tag changes the fields that were set and keeps the other frames,
 * the audio and whatever else follows the tag. A typical test builds a file, loads it with
 * readFile(), sets fields, calls writeFile() and then reads the result back with a second
 * Id3v2Tag, as raw bytes or through mutagen, which serves as an independent reader. Tests that
 * need an encoded MP3 or rely on mutagen throughout are skipped when the tools are missing; the
 * others work on hand-made bytes. Sizes matter throughout: whether the new frames fit into the old
 * tag decides between a rewrite in place and a rebuilt file.
 */
#include "id3fixtures.h"
#include "mp3tools.h"
#include "tags/atomicwrite.h"
#include "tags/id3v1tag.h"
#include "tags/id3v2tag.h"
#include "tags/mpegaudiofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolvane::tags;
using namespace kolvane::test;

namespace {

// Every frame mutagen sees, as {key: {field: repr}} without the text encoding, in its 2.4 view
// (so a 2.4 tag and its 2.3 rewrite compare equal when they say the same).
QJsonObject framesSeen(const QString &path)
{
    // Values travel as Python repr() texts, so lists and binary data can be compared as plain
    // strings. A title therefore shows up as "['New ☺ title']", brackets and quotes included, and
    // the tests must expect it in that form.
    const RunResult r = runPython(QStringLiteral(R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
out = {}
for k, f in t.items():
    d = {}
    for spec in list(f._framespec) + list(getattr(f, "_optionalspec", [])):
        if spec.name != "encoding" and hasattr(f, spec.name):
            d[spec.name] = repr(getattr(f, spec.name))
    out[k] = d
print(json.dumps(out))
)PY"),
                                  {path});
    // A function that returns a value cannot use ASSERT, so a failed run is recorded and the
    // function goes on. Output that is not JSON gives an empty object; the callers check the
    // number of frames first, because two empty objects would compare equal.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

// Tags a lame file with mutagen: many kinds of frames, in version 3 or 4.
const char *const kRichTag = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TDRC, TCON, COMM, TCOM, TIT1, TOPE, TOAL, TPE2, TXXX, USLT, APIC, PRIV, WOAR, WXXX, POPM
path, version = sys.argv[1], int(sys.argv[2])
t = ID3()
t.add(TIT2(encoding=3, text=["Title \u263a"]))
t.add(TPE1(encoding=3, text=["Artist"]))
t.add(TALB(encoding=1, text=["Album"]))
t.add(TRCK(encoding=0, text=["3/12"]))
t.add(TDRC(encoding=0, text=["2003-05-01"]))
t.add(TCON(encoding=0, text=["(17)"]))
t.add(COMM(encoding=3, lang="eng", desc="", text=["Comment \u00e9"]))
t.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=[" 0000 0001"]))
t.add(TCOM(encoding=0, text=["C" * 700]))
t.add(TIT1(encoding=0, text=["Group"]))
t.add(TOPE(encoding=2, text=["Original \u263a artist"]))
t.add(TOAL(encoding=0, text=["Original album"]))
t.add(TPE2(encoding=3, text=["Band \u00c5"]))
t.add(TXXX(encoding=3, desc="REPLAYGAIN_TRACK_GAIN", text=["-6.5 dB"]))
t.add(USLT(encoding=3, lang="eng", desc="", text="Line one\nLine \u263a two"))
t.add(APIC(encoding=3, mime="image/png", type=3, desc="cover \u263a", data=b"\x89PNG" + bytes(range(256)) * 30))
t.add(PRIV(owner="com.example", data=b"\x00\x01\x02\xff"))
t.add(WOAR(url="http://artist.example/"))
t.add(WXXX(encoding=0, desc="", url="http://example.org/"))
t.add(POPM(email="a@b", rating=200, count=3))
if version == 3:
    t.update_to_v23()
t.save(path, v1=2, v2_version=version, padding=lambda info: 0)
)PY";

QString makeTaggedMp3(const QTemporaryDir &dir, const QString &name, int version)
{
    // An empty path tells the caller that no MP3 could be made; the callers assert on it before
    // they use the file.
    const QString p = makeMp3(dir.path(), name, {QStringLiteral("-b"), QStringLiteral("96")});
    if (p.isEmpty())
        return {};
    // The script saves without padding, so a longer title finds no spare room in the old tag. It
    // also adds an ID3v1 tag, which makes the end of the file part of what must survive.
    const RunResult r = runPython(QString::fromUtf8(kRichTag), {p, QString::number(version)});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return p;
}

// The bytes behind the ID3v2 tag.
QByteArray audioOf(const QString &path)
{
    Id3v2Tag t;
    EXPECT_TRUE(t.readFile(path));
    // tagSize() counts the header and the padding too, so it is the offset of the first byte
    // behind the tag. An ID3v1 tag at the end is part of the result.
    return readFile(path).mid(t.tagSize());
}

} // namespace

TEST(Id3v2Write, EveryOtherFrameSurvivesAChangedTitle)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    for (int version : {3, 4}) {
        const QString p = makeTaggedMp3(dir, QStringLiteral("rich%1.mp3").arg(version), version);
        ASSERT_FALSE(p.isEmpty());
        const QJsonObject before = framesSeen(p);
        const QByteArray audio = audioOf(p);
        // The script adds 20 frames. This guards against a comparison of nearly empty sets, which
        // would prove nothing.
        ASSERT_GT(before.size(), 15);

        Id3v2Tag tag;
        ASSERT_TRUE(tag.readFile(p));
        // The frame holds 700 letters but the field gives 499. Since the frames are compared in
        // full below, the write has to carry the stored composer frame over and must not build it
        // again from the shortened field.
        EXPECT_EQ(tag.composer(), QString(499, u'C')); // cut when read...
        tag.setTitle(u(u"New \u263a title"));
        QString error;
        ASSERT_TRUE(tag.writeFile(p, &error)) << error.toStdString();

        QJsonObject after = framesSeen(p);
        EXPECT_EQ(after.value(QStringLiteral("TIT2")).toObject().value(QStringLiteral("text")).toString(),
                  QStringLiteral("['New ☺ title']"));
        // The title is the one intended difference, so it is taken out of both sides before they
        // are compared.
        after.remove(QStringLiteral("TIT2"));
        QJsonObject expected = before;
        expected.remove(QStringLiteral("TIT2"));
        EXPECT_EQ(after, expected) << "version " << version
                                   << "\nbefore: " << QJsonDocument(expected).toJson().constData()
                                   << "\nafter: " << QJsonDocument(after).toJson().constData();
        EXPECT_EQ(audioOf(p), audio) << "the audio and the ID3v1 tag are untouched";

        Id3v2Tag back;
        ASSERT_TRUE(back.readFile(p));
        EXPECT_EQ(back.tagVersion(), version);
        // The object that wrote the file and a fresh one that reads it must agree on all fields.
        Id3v2Fields wanted = tag.id3v2Fields();
        EXPECT_EQ(back.id3v2Fields(), wanted);
        EXPECT_EQ(back.trackText(), QStringLiteral("3/12")); // ...and kept whole
        // The frame says "(17)", a reference to entry 17 of the genre table, and the reader turns
        // it into the name.
        EXPECT_EQ(back.genre(), QStringLiteral("Rock"));
        MpegAudioFile mpeg;
        // The audio now begins at another offset, so the MPEG reader has to find it behind the new
        // tag.
        ASSERT_TRUE(mpeg.readFile(p));
        EXPECT_TRUE(mpeg.isValid());
    }
}

namespace {

// The version of the ID3v2 tag as mutagen reads it ("2.4.0").
QString versionSeen(const QString &path)
{
    // The script writes no line break, so the output can be compared as it is. Without a readable
    // tag the text does not match any expected version.
    const RunResult r = runPython(
        QStringLiteral(
            "import sys\nfrom mutagen.id3 import ID3\nsys.stdout.write('.'.join(map(str, ID3(sys.argv[1]).version)))"),
        {path});
    return QString::fromUtf8(r.out);
}

QByteArray utf8Text(const QString &s)
{
    // Encoding byte 3 means UTF-8, which exists in 2.4 but not in 2.3, so this helper is for
    // version 4 frames only.
    return QByteArray(1, '\3') + s.toUtf8();
}

} // namespace

// A 2.4 tag is written back as 2.4 with every frame, those 2.3 does not have included, and
// recording times that are not plain dates; a file without a tag gets 2.3.
TEST(Id3v2Write, AVersion24TagStays24WithEveryFrame)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString lame = makeMp3(dir.path(), QStringLiteral("plain.mp3"), {QStringLiteral("-b"), QStringLiteral("96")});
    ASSERT_FALSE(lame.isEmpty());
    const QByteArray audio = readFile(lame);

    QByteArray frames = id3Frame(4, "TIT2", latin1Text(QStringLiteral("Old title")));
    frames += id3Frame(4, "TDEN", latin1Text(QStringLiteral("2001-02-03T04:05")));
    frames += id3Frame(4, "TDRL", latin1Text(QStringLiteral("2002-03-04")));
    frames += id3Frame(4, "TDTG", latin1Text(QStringLiteral("2003-04-05T06:07:08")));
    frames += id3Frame(4, "TDOR", latin1Text(QStringLiteral("1985-06-07")));
    frames += id3Frame(4, "TMOO", utf8Text(u(u"Calm \u263a")));
    // The list holds pairs of instrument and name, separated by zero bytes. A writer that took the
    // first zero for the end of the text would lose all but "piano".
    frames += id3Frame(4, "TMCL", utf8Text(QStringLiteral("piano")) + '\0' + "Anna" + '\0' + "violin" + '\0' + "Ben");
    frames += id3Frame(4, "TSST", utf8Text(QStringLiteral("Set one")));
    // The length 12 is explicit because the content has zero bytes inside: 6 for "track" and its
    // zero, then 6 bytes of binary data.
    frames += id3Frame(4, "RVA2", QByteArray("track\0\x01\xFE\x00\x10\x7F\xFF", 12));
    // Each text ends in a zero and is followed by its time as a plain 32-bit number, not a
    // synchsafe one. 1000 is 00 00 03 E8, so the content has zeros and a byte above 0x7F that must
    // come through unchanged.
    frames += id3Frame(4, "SYLT",
                       QByteArray("\3eng\x02\x01", 6) + "desc" + '\0' + u(u"Line \u263a").toUtf8() + '\0' + be32(1000)
                           + "Two" + '\0' + be32(2500));
    // The date content is 11 bytes, one for the encoding and ten characters. The "flags" case puts
    // a group byte and the synchsafe length 11 in front, so that frame holds 16 bytes; 0x41 is
    // 0x40 for the group and 0x01 for the length.
    const QByteArray date = latin1Text(QStringLiteral("2003-05-01"));
    const struct {
        const char *name;
        QByteArray recordingTime;
    } cases[] = {
        {"circa", id3Frame(4, "TDRC", latin1Text(QStringLiteral("circa 1990")))},
        {"empty", id3Frame(4, "TDRC", QByteArray(1, '\0'))},
        // Group identity and data-length indicator.
        {"flags", id3Frame(4, "TDRC", QByteArray(1, '\x07') + synchsafe(quint32(date.size())) + date, 0, 0x41)},
    };
    for (const auto &c : cases) {
        const QString p = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mp3"));
        writeFile(p, id3Tag(4, frames + c.recordingTime, 100) + audio);
        ASSERT_EQ(versionSeen(p), QStringLiteral("2.4.0"));
        // Taken once per case, before the first write, so the frames after the second write are
        // still compared with the original ones.
        QJsonObject before = framesSeen(p);
        ASSERT_GE(before.size(), 10) << c.name;

        // In place and, with a title too long for the tag, rebuilt.
        for (const int length : {5, 300}) {
            // The order of the lengths matters. "Old title" takes 10 bytes with its encoding byte;
            // five letters make 14, which fits into the 100 bytes of padding, while 300 letters
            // make 309 and do not.
            Id3v2Tag tag;
            ASSERT_TRUE(tag.readFile(p));
            tag.setTitle(u(u"New \u263a ") + QString(length, u't'));
            QString error;
            ASSERT_TRUE(tag.writeFile(p, &error)) << error.toStdString();
            EXPECT_EQ(versionSeen(p), QStringLiteral("2.4.0")) << c.name;
            QJsonObject after = framesSeen(p);
            EXPECT_EQ(after.value(QStringLiteral("TIT2")).toObject().value(QStringLiteral("text")).toString(),
                      QStringLiteral("['New ☺ %1']").arg(QString(length, u't')));
            after.remove(QStringLiteral("TIT2"));
            before.remove(QStringLiteral("TIT2"));
            EXPECT_EQ(after, before) << c.name << "\nbefore: " << QJsonDocument(before).toJson().constData()
                                     << "\nafter: " << QJsonDocument(after).toJson().constData();
            // The new title is UTF-8.
            EXPECT_TRUE(readFile(p).contains(QByteArray("\3New \xE2\x98\xBA t"))) << c.name;
            Id3v2Tag back;
            ASSERT_TRUE(back.readFile(p));
            EXPECT_EQ(back.tagVersion(), 4);
            EXPECT_EQ(back.id3v2Fields(), tag.id3v2Fields()) << c.name;
            EXPECT_TRUE(readFile(p).endsWith(audio));
        }
    }

    // A changed year is the recording time in 2.4: no year frame, the old recording time gone.
    const QString p = dir.filePath(QStringLiteral("flags.mp3"));
    // This is the file that the last case of the loop left behind, with a recording time that
    // carries format flags. Replacing the frame must not leave those flags or the extra bytes in
    // front of the new text.
    Id3v2Tag tag;
    ASSERT_TRUE(tag.readFile(p));
    tag.setYear(QStringLiteral("1999"));
    ASSERT_TRUE(tag.writeFile(p));
    const QJsonObject after = framesSeen(p);
    // The list has a single entry, so 2003-05-01 is gone and not kept beside the new year.
    EXPECT_EQ(after.value(QStringLiteral("TDRC")).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("['1999']"));
    EXPECT_FALSE(after.contains(QStringLiteral("TYER")));
    Id3v2Tag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.year(), QStringLiteral("1999"));

    // A file without a tag gets 2.3.
    Id3v2Tag fresh;
    fresh.setTitle(u(u"Fresh \u263a"));
    // The MP3 itself is changed only here, after its bytes were copied into the test files above.
    ASSERT_TRUE(fresh.writeFile(lame));
    EXPECT_EQ(versionSeen(lame), QStringLiteral("2.3.0"));
}

TEST(Id3v2Write, ChangedFieldsReplaceTheirFramesOnly)
{
    if (!haveMp3Tools())
        GTEST_SKIP() << "lame, sox or python3-mutagen missing";
    QTemporaryDir dir;
    const QString p = makeTaggedMp3(dir, QStringLiteral("edit.mp3"), 3);
    ASSERT_FALSE(p.isEmpty());
    const QJsonObject before = framesSeen(p);
    Id3v2Tag tag;
    ASSERT_TRUE(tag.readFile(p));
    // The old text was "3/12". Setting the number replaces the whole text, so the total of 12 goes
    // as well.
    tag.setTrack(5);
    tag.setComment(QStringLiteral("New comment"));
    tag.setGenre(QStringLiteral("Jazz"));
    // A null text removes the frame; no empty one is written in its place.
    tag.setComposer(QString());
    ASSERT_TRUE(tag.writeFile(p));

    const QJsonObject after = framesSeen(p);
    const auto text = [&after](const char *key) {
        return after.value(QLatin1String(key)).toObject().value(QStringLiteral("text")).toString();
    };
    EXPECT_EQ(text("TRCK"), QStringLiteral("['5']"));
    EXPECT_EQ(text("COMM::eng"), QStringLiteral("['New comment']"));
    EXPECT_EQ(text("TCON"), QStringLiteral("['Jazz']"));
    EXPECT_FALSE(after.contains(QStringLiteral("TCOM")));
    // Comments are told apart by description and language. Only the one without a description is
    // the comment field, so the iTunNORM one must stay as it was.
    EXPECT_EQ(after.value(QStringLiteral("COMM:iTunNORM:eng")), before.value(QStringLiteral("COMM:iTunNORM:eng")));
    EXPECT_EQ(after.value(QStringLiteral("APIC:cover ☺")), before.value(QStringLiteral("APIC:cover ☺")));
    // One frame less means that only the composer went and that the replaced fields left no second
    // frame behind.
    EXPECT_EQ(after.size(), before.size() - 1);

    Id3v2Tag back;
    ASSERT_TRUE(back.readFile(p));
    // The reread track text is "5", so the expected copy gets that value before all fields are
    // compared at once.
    EXPECT_EQ(back.id3v2Fields(), [&] {
        Id3v2Fields f = tag.id3v2Fields();
        f.trackText = QStringLiteral("5");
        return f;
    }());
}

TEST(Id3v2Write, Version22FramesAreCarriedAs23)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("v22.mp3"));
    QByteArray body = id3Frame(2, "TT2", latin1Text(QStringLiteral("Old")));
    body += id3Frame(2, "TOR", latin1Text(QStringLiteral("1970")));
    // Version 2.2 names the picture format with three letters, here JPG, where 2.3 has a MIME
    // type. The frame has to be converted, not just renamed.
    body += id3Frame(2, "PIC", QByteArray("\0JPG\x03", 5) + "desc" + '\0' + QByteArray(64, '\xD8'));
    body += id3Frame(2, "ULT", QByteArray("\0eng", 4) + '\0' + "words");
    // A frame id without a known meaning must not make the write fail.
    body += id3Frame(2, "XYZ", QByteArray("\0unknown", 8));
    writeFile(p, id3Tag(2, body, 20) + QByteArray(500, '\x33'));

    Id3v2Tag tag;
    ASSERT_TRUE(tag.readFile(p));
    // There is no year frame in the body, so the year is taken from the original release year in
    // TOR.
    EXPECT_EQ(tag.year(), QStringLiteral("1970"));
    tag.setArtist(QStringLiteral("Someone"));
    ASSERT_TRUE(tag.writeFile(p));
    Id3v2Tag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.tagVersion(), 3);
    EXPECT_EQ(back.title(), QStringLiteral("Old"));
    EXPECT_EQ(back.artist(), QStringLiteral("Someone"));
    EXPECT_EQ(back.year(), QStringLiteral("1970")); // the stand-in had no 2.3 slot: written as a year
    const QByteArray bytes = readFile(p);
    EXPECT_TRUE(bytes.contains(QByteArray("APIC")));
    // 16 bytes: the MIME type with its zero is 11, the picture type 1 and the description 4. The
    // literal is split because "d" and "e" are hex digits and would otherwise become part of the
    // \x03 escape.
    EXPECT_TRUE(bytes.contains(QByteArray("image/jpeg\0\x03"
                                          "desc",
                                          16)));
    EXPECT_TRUE(bytes.contains(QByteArray("USLT")));
    EXPECT_TRUE(bytes.contains(QByteArray("TORY")));
    EXPECT_TRUE(bytes.endsWith(QByteArray(500, '\x33')));
    // Only these last checks need mutagen; the byte checks above also run without it.
    if (haveMp3Tools()) {
        const QJsonObject seen = framesSeen(p);
        EXPECT_TRUE(seen.contains(QStringLiteral("APIC:desc")));
        EXPECT_TRUE(seen.contains(QStringLiteral("USLT::eng")));
    }
}

TEST(Id3v2Write, SizesInPlaceAndRebuilds)
{
    QTemporaryDir dir;
    const QByteArray audio(3000, '\x44');
    const QString p = dir.filePath(QStringLiteral("s.mp3"));
    const QByteArray title = id3Frame(3, "TIT2", latin1Text(QStringLiteral("T")));

    // No tag: the file grows by 4096.
    writeFile(p, audio);
    Id3v2Tag tag;
    tag.setTitle(QStringLiteral("Title"));
    ASSERT_TRUE(tag.writeFile(p));
    // The new tag takes 4096 bytes in all, header and padding included, however short the title
    // is.
    EXPECT_EQ(readFile(p).size(), audio.size() + 4096);
    EXPECT_TRUE(readFile(p).endsWith(audio));

    // A 2048-byte tag with room: rewritten in place, same length.
    writeFile(p, id3Tag(3, title, 2048 - 10 - title.size()) + audio);
    // The title frame is 12 bytes, so the padding is 2048 - 10 - 12 = 2026. The new title needs
    // four more bytes, which come out of the padding.
    ASSERT_TRUE(tag.writeFile(p));
    EXPECT_EQ(readFile(p).size(), 2048 + audio.size());
    Id3v2Tag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.title(), QStringLiteral("Title"));
    EXPECT_EQ(back.tagSize(), 2048);

    // A tag larger than 4096 bytes whose frames fit: rebuilt down to 4096.
    writeFile(p, id3Tag(3, title, 9000) + audio);
    ASSERT_TRUE(tag.writeFile(p));
    // The old tag was 10 + 12 + 9000 = 9022 bytes. It had room enough, so it is its size that
    // causes the rebuild, and the file shrinks.
    EXPECT_EQ(readFile(p).size(), 4096 + audio.size());

    // Frames of more than 4096 bytes: no padding at all.
    tag.setComment(QString(5000, u'x'));
    ASSERT_TRUE(tag.writeFile(p));
    ASSERT_TRUE(back.readFile(p));
    // 10 for the tag header; 11 for the title's frame header and encoding byte, then 5 letters; 11
    // again for the comment, 4 for its language and the zero of its empty description, then 5000
    // letters. The sum of 5041 leaves nothing for padding.
    EXPECT_EQ(back.tagSize(), 10 + 11 + 5 + 11 + 4 + 5000);
    EXPECT_TRUE(readFile(p).endsWith(audio));

    // The needed size counts the frames carried from the old tag: a picture that fills most of a
    // 2048-byte tag leaves no room for a longer title, so the file is rebuilt with room to spare.
    const QByteArray picture = id3Frame(3, "APIC", QByteArray("\0image/png\0\3\0", 14) + QByteArray(1900, '\x89'));
    // The picture frame takes 1924 bytes, so 2048 - 10 - 12 - 1924 = 102 bytes are padding.
    // "Short" needs 4 of them. With 200 letters the tag needs 10 + 211 + 1924 = 2145 bytes, more
    // than 2048 but less than 4096.
    writeFile(p, id3Tag(3, title + picture, 2048 - 10 - title.size() - picture.size()) + audio);
    Id3v2Tag small;
    ASSERT_TRUE(small.readFile(p));
    small.setTitle(QStringLiteral("Short"));
    ASSERT_TRUE(small.writeFile(p));
    EXPECT_EQ(readFile(p).size(), 2048 + audio.size()) << "fits: in place";
    small.setTitle(QString(200, u't'));
    ASSERT_TRUE(small.writeFile(p));
    EXPECT_EQ(readFile(p).size(), 4096 + audio.size()) << "does not fit: rebuilt";
    EXPECT_TRUE(readFile(p).contains(picture));

    // Track 0 and an empty comment write no frames.
    Id3v2Tag bare;
    bare.setTitle(QStringLiteral("Only"));
    ASSERT_TRUE(bare.writeFile(p));
    const QByteArray bytes = readFile(p);
    // The search is limited to the first 4096 bytes, the size that the tag got in the rebuild.
    EXPECT_FALSE(bytes.left(4096).contains("TRCK"));
    EXPECT_FALSE(bytes.left(4096).contains("COMM"));
}

TEST(Id3v2Write, TwoTagsInARowKeepTheSecondTagAndTheAudio)
{
    // Writing replaces the first tag only: the second tag and the audio behind it stay byte for
    // byte, in place and when the file is rebuilt.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("two.mp3"));
    const QByteArray second = id3Tag(3, id3Frame(3, "TIT2", latin1Text(QStringLiteral("Second"))), 3000);
    // Everything behind the first tag is treated as one block that no write may touch.
    const QByteArray rest = second + QByteArray(5000, '\x44');
    // The new title is 13 bytes longer than "First": 1000 bytes of padding absorb that, and with
    // none the file has to be rebuilt.
    for (const int padding : {1000, 0}) {
        const QByteArray first = id3Tag(3, id3Frame(3, "TIT2", latin1Text(QStringLiteral("First"))), padding);
        writeFile(p, first + rest);
        Id3v2Tag tag;
        ASSERT_TRUE(tag.readFile(p));
        tag.setTitle(QStringLiteral("A longer new title"));
        ASSERT_TRUE(tag.writeFile(p)) << padding;
        const QByteArray after = readFile(p);
        Id3v2Tag back;
        ASSERT_TRUE(back.readFile(p));
        EXPECT_EQ(back.title(), QStringLiteral("A longer new title")) << padding;
        EXPECT_EQ(after.size(), back.tagSize() + rest.size()) << padding;
        // The second tag must begin exactly where the first one now ends; a wrong offset would cut
        // into it or leave old bytes between them.
        EXPECT_EQ(after.mid(back.tagSize()), rest) << padding;
        EXPECT_EQ(back.tagSize(), padding > 0 ? first.size() : 4096) << padding;
    }
}

TEST(Id3v2Write, EncodingsFollowTheText)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("e.mp3"));
    writeFile(p, QByteArray(100, '\x22'));
    Id3v2Tag tag;
    tag.setTitle(u(u"Caf\u00e9"));
    tag.setArtist(u(u"\u041f\u0451\u0442\u0440 \U0001F3B5"));
    tag.setComment(u(u"\u65e5\u672c"));
    tag.setGenre(QStringLiteral("(live) set"));
    tag.setLink(u(u"http://example.org/\u00e9\u263a"));
    ASSERT_TRUE(tag.writeFile(p));
    const QByteArray bytes = readFile(p);
    // All characters exist in ISO-8859-1, so encoding 0 is used. The size 5 is the encoding byte
    // plus four letters, and the two zeros in front of the encoding are the frame flags.
    EXPECT_TRUE(bytes.contains(QByteArray("TIT2\0\0\0\x05\0\0\0Caf\xE9", 15)));
    // Cyrillic needs encoding 1, UTF-16 with a byte order mark. The note sign is a surrogate pair,
    // so the text has 7 units and the content is 1 + 2 + 14 = 17 bytes, without a closing zero.
    EXPECT_TRUE(
        bytes.contains(QByteArray(QByteArray("TPE1", 4) + be32(1 + 2 + 2 * 7) + QByteArray("\0\0\1\xFF\xFE", 5))));
    Id3v2Tag back;
    ASSERT_TRUE(back.readFile(p));
    EXPECT_EQ(back.title(), tag.title());
    EXPECT_EQ(back.artist(), tag.artist());
    EXPECT_EQ(back.comment(), tag.comment());
    // This text begins with a parenthesis like a genre reference such as "(17)", but it has to
    // come back as plain text.
    EXPECT_EQ(back.genre(), QStringLiteral("(live) set"));
    // Link frames are always ISO-8859-1. The é fits and stays; the other sign is written as its
    // percent-encoded UTF-8 bytes.
    EXPECT_EQ(back.link(), QStringLiteral("http://example.org/\u00e9%E2%98%BA"));
}

TEST(Id3v2Write, FailuresLeaveTheFileAlone)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("f.mp3"));
    // The old tag has 5022 bytes. The new title would fit, but a tag above 4096 bytes is rebuilt,
    // and a rebuild needs the temporary file that this test blocks.
    const QByteArray original = id3Tag(3, id3Frame(3, "TIT2", latin1Text(QStringLiteral("T"))), 5000)
                                + QByteArray(700, '\x66');
    writeFile(p, original);
    Id3v2Tag tag;
    tag.setTitle(QStringLiteral("Other"));

    // Every temporary name is taken by a folder: the rebuild cannot start.
    for (int n = 0; n < kTemporaryNameCount; ++n)
        ASSERT_TRUE(QDir().mkdir(temporaryName(p, n)));
    QString error;
    EXPECT_FALSE(tag.writeFile(p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(p), original);
    // The folders must go before the next cases. That rmdir() succeeds also shows that they are
    // still there and empty.
    for (int n = 0; n < kTemporaryNameCount; ++n)
        ASSERT_TRUE(QDir().rmdir(temporaryName(p, n)));

    // A tag of an unknown version is not replaced (its frames would be lost).
    const QString v5 = dir.filePath(QStringLiteral("v5.mp3"));
    const QByteArray v5bytes = id3Tag(5, QByteArray(40, 'Z')) + QByteArray(100, '\x66');
    writeFile(v5, v5bytes);
    // The title set above is still in the object, so there is something to write; the version of
    // the old tag alone makes the call fail.
    EXPECT_FALSE(tag.writeFile(v5));
    EXPECT_EQ(readFile(v5), v5bytes);

    // Missing file; removing where there is no tag.
    EXPECT_FALSE(tag.writeFile(dir.filePath(QStringLiteral("missing.mp3"))));
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    writeFile(plain, QByteArray(300, '\x66'));
    // Here nothing to remove gives false, while Id3v1Tag::removeFromFile() gives true in the same
    // situation.
    EXPECT_FALSE(Id3v2Tag::removeFromFile(plain));
    EXPECT_EQ(readFile(plain), QByteArray(300, '\x66'));
    // The three files are f.mp3, v5.mp3 and plain.mp3, so the failed write to missing.mp3 has not
    // created a file either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no \"~\" file is left";
}

TEST(Id3v2Write, RemoveAndPermissions)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("r.mp3"));
    const QByteArray audio(900, '\x77');
    writeFile(p,
              id3Tag(4, id3Frame(4, "TIT2", latin1Text(QStringLiteral("T"))), 100) + audio + id3v1Record("x", "", 1));
    // Group and others may read but not write, a setting that the write has to keep.
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Id3v2Tag tag;
    tag.setTitle(QStringLiteral("Longer title than before, so that it is rebuilt"));
    ASSERT_TRUE(tag.writeFile(p));
    // Group write is in the mask but not in the expected value, so the check fails if a read right
    // is lost and also if that write right is gained.
    EXPECT_EQ(QFileInfo(p).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(Id3v2Tag::removeFromFile(p));
    // Removing takes the ID3v2 tag from the front only; the ID3v1 record at the end stays.
    EXPECT_EQ(readFile(p), audio + id3v1Record("x", "", 1));
    EXPECT_FALSE(QFile::exists(p + QLatin1Char('~')));
}
