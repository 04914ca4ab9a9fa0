// Reads a Monkey's Audio header and its tags from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/monkeysaudiofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::MonkeysAudioFile monkey;
    if (monkey.readFile(kolvane::fuzz::writeInput(data, size))) {
        (void)monkey.duration();
        (void)monkey.bitsPerSample();
        (void)kolvane::tags::peakLevelPercent(monkey.header().formatFlags, monkey.header().peakLevel);
        (void)kolvane::tags::monkeyVersionText(monkey.header().versionNumber);
    }
    return 0;
}
