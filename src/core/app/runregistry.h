#pragma once

#include <functional>

namespace kolvane {

// The long runs that change many archive rows from files, or the files of rows.
enum class RunKind { Adding, Rereading, Organizing };

// The runs under way in this process. Adding and re-reading change rows from files and hold the
// archive's write transaction for a while: one of them runs at a time, so a second one is refused
// (the desktop and the command line start one only when none is). Organizing runs are counted
// beside them. A change of the archive's structure waits until no run at all is under way.
class RunRegistry
{
public:
    // One run, registered for the claim's lifetime.
    class Claim
    {
    public:
        // `changed` is called once the run is registered and again once it is not (not at all
        // when the claim is refused).
        explicit Claim(RunKind kind, std::function<void()> changed = {});
        ~Claim();
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        // False when an adding or re-reading run held the archive already: nothing is registered.
        bool acquired() const { return m_acquired; }

    private:
        RunKind m_kind;
        bool m_acquired = false;
        std::function<void()> m_changed;
    };

    // Whether a run of that kind is under way.
    static bool isRunning(RunKind kind);
    // Whether any run is under way.
    static bool anyRunning();
};

} // namespace kolvane
