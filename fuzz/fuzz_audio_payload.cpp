// Finds and hashes the audio payload of arbitrary bytes: the Ogg page walk, the RIFF chunk walk and
// the tags at the end, as the duplicate finder reads files it compares.
#include "fuzzinput.h"
#include "maintenance/audiopayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kolvane::fuzz::writeInput(data, size);
    const std::optional<kolvane::AudioPayload> payload = kolvane::findAudioPayload(path);
    if (payload) {
        if (payload->offset < 0 || payload->size < 0 || payload->size > qint64(size))
            __builtin_trap();
        qint64 read = 0;
        const std::optional<quint64> hash = kolvane::hashAudioPayload(path, *payload, &read);
        if (hash && read != payload->size)
            __builtin_trap(); // a payload is hashed whole or not at all
    }
    return 0;
}
