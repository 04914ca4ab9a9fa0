// Fuzzes the MPEG audio analysis (with its two tags) over a whole file held in memory.
#include "tags/mpegaudio.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane::tags;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TMPEGaudio m;
    m.ReadBytes(bytes);
    volatile double sink = m.Duration() + m.BitRate() + m.FrameCount() + m.SampleRate() + m.EncoderId();
    (void)sink;
    (void)m.IsValid();
    (void)m.EncoderText();
    (void)MpegVersionName(m.Version());
    return 0;
}
