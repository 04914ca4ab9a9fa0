/*
 * Keeps process-wide atomic counters of running claims, plus one flag that lets a single adding or
 * re-reading claim through. A claim registers itself when constructed and undoes exactly that when
 * destroyed. The queries only read the counters, so they give a momentary answer and reserve
 * nothing.
 */
#include "app/runregistry.h"

#include <atomic>

namespace kolvane {

namespace {

constexpr int kKinds = 3;
std::atomic<int> gRunning[kKinds];  // the registered runs of each kind
std::atomic<bool> gRowsHeld{false}; // an adding or re-reading run holds the archive

int indexOf(RunKind kind)
{
    return static_cast<int>(kind);
}

bool holdsRows(RunKind kind)
{
    return kind == RunKind::Adding || kind == RunKind::Rereading;
}

} // namespace

RunRegistry::Claim::Claim(RunKind kind, std::function<void()> changed) : m_kind(kind), m_changed(std::move(changed))
{
    if (holdsRows(kind)) {
        bool expected = false;
        // Test and set in one atomic step: of two threads claiming together, one gets true and the
        // other leaves the counters untouched.
        m_acquired = gRowsHeld.compare_exchange_strong(expected, true);
    } else {
        m_acquired = true;
    }
    if (!m_acquired)
        return;
    ++gRunning[indexOf(kind)];
    if (m_changed)
        m_changed();
}

RunRegistry::Claim::~Claim()
{
    if (!m_acquired)
        return;
    --gRunning[indexOf(m_kind)];
    if (holdsRows(m_kind))
        gRowsHeld.store(false);
    if (m_changed)
        m_changed();
}

bool RunRegistry::isRunning(RunKind kind)
{
    return gRunning[indexOf(kind)].load() > 0;
}

bool RunRegistry::anyRunning()
{
    for (const std::atomic<int> &n : gRunning) {
        if (n.load() > 0)
            return true;
    }
    return false;
}

} // namespace kolvane
