#!/usr/bin/python3
"""Generates a library of very many files cheaply: hard links to a few real MP3 files.

Usage: make_link_library.py [--count N] [--sources S] FOLDER

Writes S source files (default 50) into FOLDER/src, each the same one-second lame clip under its
own ID3v2 title and artist, and N hard links (default 966,250) to them below FOLDER/lib, 1,000 per
folder, the link i pointing at source i mod S. Every file exists, so an archive check finds nothing
missing; the tag methods of the duplicate finder find S groups holding every file, the content
method one group. A folder already holding the same count and sources is left as it is.
"""
import argparse
import os
import subprocess
import sys
import tempfile

from mutagen.id3 import ID3, TIT2, TPE1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=966250)
    parser.add_argument("--sources", type=int, default=50)
    parser.add_argument("folder")
    a = parser.parse_args()
    marker = os.path.join(a.folder, "complete-%d-%d" % (a.count, a.sources))
    if os.path.exists(marker):
        return 0
    src = os.path.join(a.folder, "src")
    lib = os.path.join(a.folder, "lib")
    os.makedirs(src, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "clip.wav")
        clip = os.path.join(tmp, "clip.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "128", wav, clip], check=True)
        audio = open(clip, "rb").read()
    sources = []
    for s in range(a.sources):
        path = os.path.join(src, "%03d.mp3" % s)
        with open(path, "wb") as f:
            f.write(audio)
        tag = ID3()
        tag.add(TIT2(encoding=1, text="Title %d" % s))
        tag.add(TPE1(encoding=1, text="Artist %d" % (s % 7)))
        tag.save(path, v2_version=3)
        sources.append(path)
    for i in range(a.count):
        folder = os.path.join(lib, "%04d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "%07d.mp3" % i)
        if not os.path.exists(target):
            os.link(sources[i % a.sources], target)
    open(marker, "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
