#!/usr/bin/python3
"""Generates a library of audio files for the adding benchmark and tests.

Usage: make_library.py [--count N] [--seed S] FOLDER

Writes N files (default 20000) below FOLDER as Artist/Album/NN Title.ext: MP3 CBR and VBR made
by lame, Ogg Vorbis by oggenc, WAV by sox, each a copy of a short clip with its own tags of every
kind the readers know (ID3v2.3 and 2.4, ID3v1, APE on MP3 files, Vorbis comments). FOLDER/manifest.tsv
lists every file with the tag values written, so tests can compare archive rows with it.
A folder already holding a complete library of the same count and seed is left as it is.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TDRC, TYER, TCON, COMM, TCOM, TENC, TCOP, TLAN, WXXX
from mutagen.oggvorbis import OggVorbis

GENRES = ["Rock", "Jazz", "Blues", "Classical", "Pop", "Metal", "Folk", "Reggae", "Techno", "Country"]
KINDS = [("cbr", "mp3", 40), ("vbr", "mp3", 30), ("ogg", "ogg", 20), ("wav", "wav", 10)]


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_clips(folder):
    wav = os.path.join(folder, "src.wav")
    run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"])
    clips = {}
    clips["cbr"] = os.path.join(folder, "cbr.mp3")
    run(["lame", "--quiet", "-b", "128", wav, clips["cbr"]])
    clips["vbr"] = os.path.join(folder, "vbr.mp3")
    run(["lame", "--quiet", "-V", "4", wav, clips["vbr"]])
    clips["ogg"] = os.path.join(folder, "clip.ogg")
    run(["oggenc", "--quiet", "-q", "1", "-o", clips["ogg"], wav])
    clips["wav"] = os.path.join(folder, "clip.wav")
    run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", clips["wav"], "synth", "1", "sine", "440"])
    return clips


def tag_mp3(path, t, rng):
    tag = ID3()
    tag.add(TIT2(encoding=1, text=t["title"]))
    tag.add(TPE1(encoding=1, text=t["artist"]))
    tag.add(TALB(encoding=1, text=t["album"]))
    tag.add(TRCK(encoding=1, text=str(t["track"])))
    tag.add(TCON(encoding=1, text=t["genre"]))
    tag.add(COMM(encoding=1, lang="eng", desc="", text=t["comment"]))
    tag.add(TCOM(encoding=1, text=t["composer"]))
    tag.add(TENC(encoding=1, text="make_library"))
    tag.add(TCOP(encoding=1, text="(c) bench"))
    tag.add(TLAN(encoding=1, text="eng"))
    tag.add(WXXX(encoding=0, desc="", url="http://example.org/%d" % t["index"]))
    version = 3 if rng.random() < 0.6 else 4
    if version == 3:
        tag.add(TYER(encoding=1, text=str(t["year"])))
    else:
        tag.add(TDRC(encoding=1, text=str(t["year"])))
    tag.save(path, v2_version=version, v1=2)   # v1=2: an ID3v1 tag as well
    if rng.random() < 0.3:
        ape = APEv2()
        ape["Title"] = t["title"]
        ape["Artist"] = t["artist"]
        ape.save(path)
    return "id3v2.%d" % version


def tag_ogg(path, t):
    ogg = OggVorbis(path)
    ogg["TITLE"] = t["title"]
    ogg["ARTIST"] = t["artist"]
    ogg["ALBUM"] = t["album"]
    ogg["TRACKNUMBER"] = str(t["track"])
    ogg["DATE"] = str(t["year"])
    ogg["GENRE"] = t["genre"]
    ogg["COMMENT"] = t["comment"]
    ogg.save()
    return "vorbis"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("folder")
    opts = parser.parse_args()

    stamp = "count=%d seed=%d v1\n" % (opts.count, opts.seed)
    stamp_path = os.path.join(opts.folder, ".complete")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        print("library already complete: %s" % opts.folder)
        return 0
    if os.path.exists(opts.folder):
        shutil.rmtree(opts.folder)
    os.makedirs(opts.folder)

    rng = random.Random(opts.seed)
    weights = [k[2] for k in KINDS]
    with tempfile.TemporaryDirectory() as tmp:
        clips = make_clips(tmp)
        manifest = open(os.path.join(opts.folder, "manifest.tsv"), "w", encoding="utf-8")
        manifest.write("path\tkind\ttags\ttitle\tartist\talbum\tyear\ttrack\tgenre\n")
        per_album = 10
        for i in range(opts.count):
            kind, ext, _ = rng.choices(KINDS, weights)[0]
            artist_no, album_no = i // (per_album * 5), (i // per_album) % 5
            t = {
                "index": i,
                "artist": "Artist %04d" % artist_no,
                "album": "Album %d \u00e9t\u00e9" % album_no,
                "title": "Song %05d" % i,
                "track": i % per_album + 1,
                "year": 1960 + rng.randrange(60),
                "genre": rng.choice(GENRES),
                "comment": "comment %d" % i,
                "composer": "Composer %d" % (i % 37),
            }
            rel = os.path.join(t["artist"], t["album"], "%02d %s.%s" % (t["track"], t["title"], ext))
            path = os.path.join(opts.folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(clips[kind], path)
            if ext == "mp3":
                tags = tag_mp3(path, t, rng)
            elif ext == "ogg":
                tags = tag_ogg(path, t)
            else:
                tags = "none"
            if tags == "none":
                row = [rel, kind, tags, "", "", "", "0", "0", ""]
            else:
                row = [rel, kind, tags, t["title"], t["artist"], t["album"], str(t["year"]), str(t["track"]), t["genre"]]
            manifest.write("\t".join(row) + "\n")
            if (i + 1) % 1000 == 0:
                print("%d files" % (i + 1), file=sys.stderr)
        manifest.close()
    with open(stamp_path, "w") as f:
        f.write(stamp)
    print("library written: %s (%d files)" % (opts.folder, opts.count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
