#!/usr/bin/env python3
"""Generates a folder of tagged MP3 files for bench_mpeg_read.

A few short sine sources are encoded once with lame (constant and variable bit rate, stereo and
mono, MPEG 1 and 2); each output file is a copy of one of them tagged by mutagen with an ID3v2
tag (2.3 or 2.4, some with a picture) and an ID3v1 tag.

Usage: make_mp3_folder.py FOLDER [COUNT]   (COUNT defaults to 10000)
Run it with the system's python3 (python3-mutagen), e.g. /usr/bin/python3.
"""
import os
import subprocess
import sys
import tempfile

from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TDRC, TCON, COMM, APIC


def encode(workdir):
    wav = os.path.join(workdir, "sine.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1.5", "sine", "440"], check=True)
    variants = {
        "cbr128": ["-b", "128"],
        "vbr2": ["-V", "2"],
        "mono64": ["-m", "m", "-b", "64"],
        "mpeg2": ["--resample", "22.05", "-b", "48"],
        "notag": ["-t", "-b", "96"],
    }
    sources = []
    for name, args in variants.items():
        out = os.path.join(workdir, name + ".mp3")
        subprocess.run(["lame", "--quiet"] + args + [wav, out], check=True)
        with open(out, "rb") as f:
            sources.append(f.read())
    return sources


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        sources = encode(workdir)
    picture = b"\x89PNG" + bytes(range(256)) * 40
    for i in range(count):
        path = os.path.join(folder, "track%05d.mp3" % i)
        with open(path, "wb") as f:
            f.write(sources[i % len(sources)])
        tag = ID3()
        encoding = 3 if i % 2 else 1
        tag.add(TIT2(encoding=encoding, text=["Title %d \u263a" % i]))
        tag.add(TPE1(encoding=encoding, text=["Artist %d" % (i % 97)]))
        tag.add(TALB(encoding=encoding, text=["Album %d" % (i % 31)]))
        tag.add(TRCK(encoding=0, text=["%d/20" % (i % 20 + 1)]))
        tag.add(TDRC(encoding=0, text=["%d" % (1960 + i % 60)]))
        tag.add(TCON(encoding=0, text=["(%d)" % (i % 148)]))
        tag.add(COMM(encoding=encoding, lang="eng", desc="", text=["Comment %d" % i]))
        if i % 10 == 0:
            tag.add(APIC(encoding=0, mime="image/png", type=3, desc="cover", data=picture))
        version = 4 if i % 3 == 0 else 3
        if version == 3:
            tag.update_to_v23()
        tag.save(path, v1=2, v2_version=version)
    print("%d files in %s" % (count, folder))


if __name__ == "__main__":
    main()
