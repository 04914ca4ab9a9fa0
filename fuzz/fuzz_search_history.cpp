// Reads a stored search history from arbitrary bytes (the settings file is the user's to edit).
// Whatever is read, writing it and reading it back gives the same history, and every slot
// restores into a form.
#include "search/searchforms.h"
#include "search/searchhistory.h"

#include <QByteArray>
#include <QLocale>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kolvane;
    const SearchHistory history =
        SearchHistory::fromBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray stored = history.toBytes();
    if (stored.size() != SearchHistory::kStoredBytes)
        std::abort();
    if (!(SearchHistory::fromBytes(stored) == history))
        std::abort();
    for (int slot = 0; slot < SearchHistory::kSlots; ++slot)
        (void)restoreSearch(history, slot, QLocale::c());
    (void)history.menuEntries();
    return 0;
}
