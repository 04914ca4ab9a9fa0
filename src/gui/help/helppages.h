#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kolvane::gui {

// The help topics by number: each number that a window, a "&Help" button, a confirmation or the
// brief-help window opens has one page of the manual. Numbers without a page open the contents.
namespace helpcontext {
inline constexpr int kContents = 0;
inline constexpr int kMainWindow = 1;
inline constexpr int kModifyTags = 4;
inline constexpr int kAddFiles = 5;
inline constexpr int kPlaylist = 9;
inline constexpr int kTagEditor = 11;
inline constexpr int kCheckArchive = 14;
inline constexpr int kDeleting = 18;
inline constexpr int kRename = 19;
inline constexpr int kCollections = 20;
inline constexpr int kFileNameFormats = 22;
inline constexpr int kPreferences = 23;
inline constexpr int kReread = 31;
inline constexpr int kFileOrganizer = 33;
inline constexpr int kDuplicates = 40;
inline constexpr int kSummary = 41;
inline constexpr int kExport = 42;
inline constexpr int kSearch = 50;
inline constexpr int kBrowse = 51;
inline constexpr int kResultLists = 52;
inline constexpr int kMiniPlayer = 53;
inline constexpr int kVolumes = 54;
inline constexpr int kArchiveMaintenance = 55;
inline constexpr int kGettingStarted = 60;
inline constexpr int kCommandLine = 61;
inline constexpr int kFiles = 62;
} // namespace helpcontext

// The page file (relative to the help folder) of a help context; the contents page for a number
// that has no page of its own.
QString helpPageOf(int helpContext);
// Every help context that has a page of its own.
QList<int> helpContexts();

// The folder of the installed help pages: <data>/kolvane/help of the XDG data folders (such as
// /usr/share/kolvane/help), the share/kolvane/help beside the program's own prefix, or the
// pages of the source tree the program was built from. Empty when none holds index.html.
QString helpFolder();

// The help context of a window: the property "helpContext" of the widget or the nearest of its
// parents that has one, else the topic of its kind of window; the main window's topic when
// nothing is known.
int helpContextOf(const QWidget *widget);

} // namespace kolvane::gui
