#include "fileops/reconciliation.h"

#include <array>

namespace kolvane {

namespace {

// A condition of a rule: the fact must be false, true, or is not looked at.
enum Is : quint8 { No, Yes, Any };

// The kinds of move a rule holds for.
enum Kinds : quint8 {
    Renamed = 1 << int(EntryKind::Rename),
    MovedByCopy = 1 << int(EntryKind::MoveByCopy),
    Copied = 1 << int(EntryKind::Copy),
    Copying = MovedByCopy | Copied,
    AnyKind = Renamed | MovedByCopy | Copied,
};

struct Rule {
    EntryState state;
    quint8 kinds;
    Is atOld, atNew, atTemp, replaced, oneFile, caseOnly;
    Reconciliation fix;
};

constexpr bool holds(Is condition, bool fact)
{
    return condition == Any || (condition == Yes) == fact;
}

constexpr Reconciliation lost(bool removeTemporary = false)
{
    return {removeTemporary, FileFix::None, RowFix::Keep, std::nullopt};
}

// The first rule that holds decides. Columns: state, kinds, at old, at new, at temporary,
// replaced, one file, case only -> the fix.
constexpr std::array kRules{
    // Killed before or while moving.
    // A copy that may not have its row yet goes, unless it replaced a file (that is gone anyway).
    Rule{EntryState::Pending,
         Copying,
         Yes,
         Yes,
         Any,
         No,
         Any,
         Any,
         {true, FileFix::RemoveNew, RowFix::Keep, EntryState::NotDone}},
    Rule{EntryState::Pending,
         Copied,
         Any,
         Any,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::None, RowFix::Keep, EntryState::NotDone}},
    Rule{EntryState::Pending,
         MovedByCopy,
         Yes,
         Any,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::None, RowFix::Keep, EntryState::NotDone}},
    // The copy was renamed into place and its source removed: the row follows.
    Rule{EntryState::Pending,
         MovedByCopy,
         No,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::None, RowFix::ToNew, EntryState::Done}},
    Rule{EntryState::Pending, MovedByCopy, No, No, Any, Any, Any, Any, lost(true)},
    // Halfway through a rename by a temporary name (a change of letter case only).
    Rule{EntryState::Pending,
         Renamed,
         No,
         Any,
         Yes,
         Any,
         Any,
         Any,
         {false, FileFix::TemporaryToOld, RowFix::Keep, EntryState::NotDone}},
    Rule{EntryState::Pending,
         Renamed,
         No,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::ToNew, EntryState::Done}},
    // Both names find the file: renamed in letter case on a medium that folds case.
    Rule{EntryState::Pending,
         Renamed,
         Yes,
         Yes,
         Any,
         Any,
         Yes,
         Yes,
         {false, FileFix::None, RowFix::ToNew, EntryState::Done}},
    Rule{EntryState::Pending, Renamed, Yes, Yes, Any, Any, Yes, No, lost()},
    Rule{EntryState::Pending,
         Renamed,
         Yes,
         Any,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::Keep, EntryState::NotDone}},

    // Killed before the source of a move across file systems was removed (the row is at the new
    // place); when the source could not be removed the copy was dropped.
    Rule{EntryState::SourceLeft,
         AnyKind,
         Yes,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::RemoveOld, RowFix::Keep, EntryState::Done}},
    Rule{EntryState::SourceLeft,
         AnyKind,
         Yes,
         No,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::ToOld, EntryState::NotDone}},
    Rule{EntryState::SourceLeft,
         AnyKind,
         No,
         Any,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::Keep, EntryState::Done}},

    // Killed before or while moving back.
    Rule{EntryState::UndoPending,
         Copied,
         Any,
         No,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::DropCopy, EntryState::Undone}},
    Rule{EntryState::UndoPending,
         Copied,
         Any,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::Keep, EntryState::Done}},
    Rule{EntryState::UndoPending,
         MovedByCopy,
         Yes,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::RemoveOld, RowFix::Keep, EntryState::Done}},
    Rule{EntryState::UndoPending,
         MovedByCopy,
         Yes,
         No,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::None, RowFix::ToOld, EntryState::Undone}},
    Rule{EntryState::UndoPending,
         MovedByCopy,
         No,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {true, FileFix::None, RowFix::Keep, EntryState::Done}},
    Rule{EntryState::UndoPending, MovedByCopy, No, No, Any, Any, Any, Any, lost(true)},
    Rule{EntryState::UndoPending,
         Renamed,
         Any,
         No,
         Yes,
         Any,
         Any,
         Any,
         {false, FileFix::TemporaryToNew, RowFix::Keep, EntryState::Done}},
    Rule{EntryState::UndoPending,
         Renamed,
         Yes,
         No,
         No,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::ToOld, EntryState::Undone}},
    Rule{EntryState::UndoPending,
         Renamed,
         Any,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::Keep, EntryState::Done}},

    // Killed before the file moved across file systems was removed from its new place (the row is
    // at the old place again); when it could not be removed the copy back was dropped.
    Rule{EntryState::UndoSourceLeft,
         AnyKind,
         Yes,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::RemoveNew, RowFix::Keep, EntryState::Undone}},
    Rule{EntryState::UndoSourceLeft,
         AnyKind,
         No,
         Yes,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::ToNew, EntryState::Done}},
    Rule{EntryState::UndoSourceLeft,
         AnyKind,
         Any,
         No,
         Any,
         Any,
         Any,
         Any,
         {false, FileFix::None, RowFix::Keep, EntryState::Undone}},
};

} // namespace

Reconciliation reconciliationOf(const EntryFacts &facts)
{
    const quint8 kind = quint8(1 << int(facts.kind));
    for (const Rule &rule : kRules) {
        if (rule.state == facts.state && (rule.kinds & kind) != 0 && holds(rule.atOld, facts.atOld)
            && holds(rule.atNew, facts.atNew) && holds(rule.atTemp, facts.atTemp)
            && holds(rule.replaced, facts.replaced) && holds(rule.oneFile, facts.oneFile)
            && holds(rule.caseOnly, facts.caseOnly))
            return rule.fix;
    }
    return lost();
}

} // namespace kolvane
