// Reads an APE tag from arbitrary bytes.
#include "fuzzinput.h"
#include "tags/apetag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kolvane::tags::ApeTag tag;
    tag.readFile(kolvane::fuzz::writeInput(data, size));
    for (const auto &item : tag.items())
        (void)tag.itemText(item);
    return 0;
}
