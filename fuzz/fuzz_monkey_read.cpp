// Reads a Monkey's Audio header and its tags from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/monkey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::TMonkey monkey;
    if (monkey.ReadFile(kolvane::fuzz::writeInput(data, size))) {
        (void)monkey.Duration();
        (void)monkey.BitsPerSample();
        (void)kolvane::tags::PeakLevelPercent(monkey.Header().formatFlags, monkey.Header().peakLevel);
        (void)kolvane::tags::MonkeyVersionText(monkey.Header().versionNumber);
    }
    return 0;
}
