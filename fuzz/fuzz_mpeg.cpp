// Fuzzes the MPEG audio analysis (with its two tags) over a whole file held in memory.
#include "tags/mpegaudiofile.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    MpegAudioFile m;
    m.readBytes(bytes);
    volatile double sink = m.duration() + m.bitRate() + m.frameCount() + m.sampleRate() + m.encoderId();
    (void)sink;
    (void)m.isValid();
    (void)m.encoderText();
    (void)mpegVersionName(m.version());
    return 0;
}
