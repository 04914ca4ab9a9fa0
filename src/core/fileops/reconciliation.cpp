#include "fileops/reconciliation.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kolvane {

namespace {

// The kinds of move a rule holds for.
enum Kinds : quint8 {
    Renamed = 1 << int(EntryKind::Rename),
    MovedByCopy = 1 << int(EntryKind::MoveByCopy),
    Copied = 1 << int(EntryKind::Copy),
    Copying = MovedByCopy | Copied,
    AnyKind = Renamed | MovedByCopy | Copied,
};

// A rule: the entry's state, the kinds of move, and what must hold of the facts, one letter
// each in the order at old, at new, at temporary, replaced, one file, case only: 'y' true, 'n'
// false, '-' not looked at.
struct Rule {
    EntryState state;
    quint8 kinds;
    std::string_view facts;
    Reconciliation fix;
};

constexpr Reconciliation fix(RowFix row, EntryState state, FileFix file = FileFix::None)
{
    return {false, file, row, state};
}

// The same, removing the temporary copy first.
constexpr Reconciliation fixCopy(RowFix row, EntryState state, FileFix file = FileFix::None)
{
    return {true, file, row, state};
}

constexpr Reconciliation kLost{};
constexpr Reconciliation kLostCopy{true, FileFix::None, RowFix::Keep, std::nullopt};

// The first rule that holds decides; a file no rule holds for is at neither of its places.
constexpr std::array kRules{
    // Killed before or while moving. A copy that may not have its row yet goes, unless it
    // replaced a file (that one is gone anyway); a copy renamed into place whose source was
    // removed keeps the file, and the row follows.
    Rule{EntryState::Pending, Copying, "yy-n--", fixCopy(RowFix::Keep, EntryState::NotDone, FileFix::RemoveNew)},
    Rule{EntryState::Pending, Copied, "------", fixCopy(RowFix::Keep, EntryState::NotDone)},
    Rule{EntryState::Pending, MovedByCopy, "y-----", fixCopy(RowFix::Keep, EntryState::NotDone)},
    Rule{EntryState::Pending, MovedByCopy, "ny----", fixCopy(RowFix::ToNew, EntryState::Done)},
    Rule{EntryState::Pending, MovedByCopy, "nn----", kLostCopy},
    // Halfway through a rename by a temporary name (a change of letter case only), the file goes
    // back to its old name.
    Rule{EntryState::Pending, Renamed, "n-y---", fix(RowFix::Keep, EntryState::NotDone, FileFix::TemporaryToOld)},
    Rule{EntryState::Pending, Renamed, "ny----", fix(RowFix::ToNew, EntryState::Done)},
    // Both names find one file: renamed in letter case on a medium that folds case.
    Rule{EntryState::Pending, Renamed, "yy--yy", fix(RowFix::ToNew, EntryState::Done)},
    Rule{EntryState::Pending, Renamed, "yy--yn", kLost},
    Rule{EntryState::Pending, Renamed, "y-----", fix(RowFix::Keep, EntryState::NotDone)},

    // Killed before the source of a move across file systems was removed (the row is at the new
    // place); when the source could not be removed the copy had been dropped.
    Rule{EntryState::SourceLeft, AnyKind, "yy----", fix(RowFix::Keep, EntryState::Done, FileFix::RemoveOld)},
    Rule{EntryState::SourceLeft, AnyKind, "yn----", fix(RowFix::ToOld, EntryState::NotDone)},
    Rule{EntryState::SourceLeft, AnyKind, "n-----", fix(RowFix::Keep, EntryState::Done)},

    // Killed before or while moving back. The copy of a copy run that is gone loses its row.
    Rule{EntryState::UndoPending, Copied, "-n----", fix(RowFix::DropCopy, EntryState::Undone)},
    Rule{EntryState::UndoPending, Copied, "-y----", fix(RowFix::Keep, EntryState::Done)},
    Rule{EntryState::UndoPending, MovedByCopy, "yy----", fixCopy(RowFix::Keep, EntryState::Done, FileFix::RemoveOld)},
    Rule{EntryState::UndoPending, MovedByCopy, "yn----", fixCopy(RowFix::ToOld, EntryState::Undone)},
    Rule{EntryState::UndoPending, MovedByCopy, "ny----", fixCopy(RowFix::Keep, EntryState::Done)},
    Rule{EntryState::UndoPending, MovedByCopy, "nn----", kLostCopy},
    Rule{EntryState::UndoPending, Renamed, "-ny---", fix(RowFix::Keep, EntryState::Done, FileFix::TemporaryToNew)},
    Rule{EntryState::UndoPending, Renamed, "ynn---", fix(RowFix::ToOld, EntryState::Undone)},
    Rule{EntryState::UndoPending, Renamed, "-y----", fix(RowFix::Keep, EntryState::Done)},

    // Killed before the moved file copied back across file systems was removed (the row is at the
    // old place again); when it could not be removed the copy back had been dropped.
    Rule{EntryState::UndoSourceLeft, AnyKind, "yy----", fix(RowFix::Keep, EntryState::Undone, FileFix::RemoveNew)},
    Rule{EntryState::UndoSourceLeft, AnyKind, "ny----", fix(RowFix::ToNew, EntryState::Done)},
    Rule{EntryState::UndoSourceLeft, AnyKind, "-n----", fix(RowFix::Keep, EntryState::Undone)},
};

constexpr bool isPattern(std::string_view facts)
{
    return facts.size() == 6
           && std::all_of(facts.begin(), facts.end(), [](char c) { return c == 'y' || c == 'n' || c == '-'; });
}
static_assert(std::all_of(kRules.begin(), kRules.end(), [](const Rule &r) { return isPattern(r.facts); }));

bool holds(std::string_view pattern, const EntryFacts &facts)
{
    const std::array<bool, 6> values{facts.atOld,    facts.atNew,   facts.atTemp,
                                     facts.replaced, facts.oneFile, facts.caseOnly};
    for (size_t i = 0; i < values.size(); ++i) {
        if (pattern[i] != '-' && (pattern[i] == 'y') != values.at(i))
            return false;
    }
    return true;
}

} // namespace

Reconciliation reconciliationOf(const EntryFacts &facts)
{
    const quint8 kind = quint8(1 << int(facts.kind));
    for (const Rule &rule : kRules) {
        if (rule.state == facts.state && (rule.kinds & kind) != 0 && holds(rule.facts, facts))
            return rule.fix;
    }
    return kLost;
}

} // namespace kolvane
