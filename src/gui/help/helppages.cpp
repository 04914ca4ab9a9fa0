/*
 * Maps help context numbers to manual pages, widgets to context numbers, and finds the folder the
 * pages are in. Two constant tables drive it: one pairs a number with a page, the other a window
 * class with a number. A caller gets from a widget to a page by passing the result of
 * helpContextOf to helpPageOf, and reads that page below helpFolder. Both lookups end in a
 * default, so they give a usable result for unknown input, while helpFolder may return an empty
 * string.
 */
#include "help/helppages.h"

#include "search/searchwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

namespace kolvane::gui {

namespace {

using namespace helpcontext;

// One row of the page table; the page is a file name relative to the help folder.
struct TopicPage {
    int context;
    const char *page;
};

// Searched from the top, so a number should stand here once. A new topic needs a row here, or its
// number opens the contents page.
constexpr std::array kTopicPages{
    TopicPage{kContents, "index.html"},
    TopicPage{kMainWindow, "main-window.html"},
    TopicPage{kModifyTags, "modify-tags.html"},
    TopicPage{kAddFiles, "add-files.html"},
    TopicPage{kPlaylist, "playlists.html"},
    TopicPage{kTagEditor, "tag-editor.html"},
    TopicPage{kCheckArchive, "check-archive.html"},
    TopicPage{kDeleting, "deleting.html"},
    TopicPage{kRename, "rename.html"},
    TopicPage{kCollections, "collections.html"},
    TopicPage{kFileNameFormats, "file-name-formats.html"},
    TopicPage{kPreferences, "preferences.html"},
    TopicPage{kReread, "reread.html"},
    TopicPage{kFileOrganizer, "file-organizer.html"},
    TopicPage{kDuplicates, "duplicates.html"},
    TopicPage{kSummary, "summary.html"},
    TopicPage{kExport, "export.html"},
    TopicPage{kSearch, "search.html"},
    TopicPage{kBrowse, "browse.html"},
    TopicPage{kResultLists, "result-lists.html"},
    TopicPage{kMiniPlayer, "mini-player.html"},
    TopicPage{kVolumes, "volumes.html"},
    TopicPage{kArchiveMaintenance, "archive-maintenance.html"},
    TopicPage{kGettingStarted, "getting-started.html"},
    TopicPage{kCommandLine, "command-line.html"},
    TopicPage{kFiles, "files.html"},
};

// The topics of the program's kinds of windows; a window may name its own with the property
// "helpContext" instead.
constexpr std::array kWindowTopics{
    std::pair{"kolvane::gui::MainWindow", kMainWindow},
    std::pair{"kolvane::gui::AddFolderDialog", kAddFiles},
    std::pair{"kolvane::gui::AddingProgressDialog", kAddFiles},
    std::pair{"kolvane::gui::BrowseWindow", kBrowse},
    std::pair{"kolvane::gui::SearchWindow", kSearch},
    std::pair{"kolvane::gui::VisibleFieldsDialog", kResultLists},
    std::pair{"kolvane::gui::FindTextDialog", kResultLists},
    std::pair{"kolvane::gui::TagEditorDialog", kTagEditor},
    std::pair{"kolvane::gui::MassUpdateDialog", kModifyTags},
    std::pair{"kolvane::gui::RereadDialog", kReread},
    std::pair{"kolvane::gui::RenameDialog", kRename},
    std::pair{"kolvane::gui::EditFileFormatDialog", kFileNameFormats},
    std::pair{"kolvane::gui::PredefinedFormatsDialog", kFileNameFormats},
    std::pair{"kolvane::gui::FileOrganizerDialog", kFileOrganizer},
    std::pair{"kolvane::gui::OrganizerPreviewDialog", kFileOrganizer},
    std::pair{"kolvane::gui::ReplaceFileDialog", kFileOrganizer},
    std::pair{"kolvane::gui::CollectionsManagerWindow", kCollections},
    std::pair{"kolvane::gui::CollectionWindow", kCollections},
    std::pair{"kolvane::gui::NewCollectionDialog", kCollections},
    std::pair{"kolvane::gui::PlaylistWindow", kPlaylist},
    std::pair{"kolvane::gui::MiniPlayer", kMiniPlayer},
    std::pair{"kolvane::gui::VolumesWindow", kVolumes},
    std::pair{"kolvane::gui::VolumeFilesWindow", kVolumes},
    std::pair{"kolvane::gui::PreferencesDialog", kPreferences},
    std::pair{"kolvane::gui::FieldSizeDialog", kPreferences},
    std::pair{"kolvane::gui::WelcomeDialog", kGettingStarted},
    std::pair{"kolvane::gui::CheckArchiveDialog", kCheckArchive},
    std::pair{"kolvane::gui::CheckProgressWindow", kCheckArchive},
    std::pair{"kolvane::gui::DuplicateMethodDialog", kDuplicates},
    std::pair{"kolvane::gui::DuplicateFieldsDialog", kDuplicates},
    std::pair{"kolvane::gui::DuplicatesWindow", kDuplicates},
    std::pair{"kolvane::gui::SummaryWindow", kSummary},
    std::pair{"kolvane::gui::ExportDialog", kExport},
};

// The empty check matters because QDir takes an empty path as the current directory, where an
// unrelated index.html could be found.
bool holdsIndex(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index.html")));
}

} // namespace

// Scans the table: 19 gives rename.html, while 7, which has no row, falls through to index.html.
QString helpPageOf(int helpContext)
{
    for (const TopicPage &t : kTopicPages) {
        if (t.context == helpContext)
            return QString::fromLatin1(t.page);
    }
    return QStringLiteral("index.html");
}

// Keeps the order of the table, so the list starts 0, 1, 4, 5.
QList<int> helpContexts()
{
    QList<int> contexts;
    for (const TopicPage &t : kTopicPages)
        contexts << t.context;
    return contexts;
}

// Tries the candidates in order and takes the first that holds index.html, so an installed manual
// wins over the one in the source tree.
QString helpFolder()
{
    QStringList candidates;
    // Gives an empty string when no data folder has the directory; holdsIndex rejects that entry
    // below.
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("kolvane/help"), QStandardPaths::LocateDirectory);
    candidates << installed;
    // Relative to the executable: a program in /opt/app/bin looks in /opt/app/share/kolvane/help.
    candidates
        << QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/kolvane/help"));
#ifdef KOLVANE_SOURCE_HELP_DIR
    candidates << QStringLiteral(KOLVANE_SOURCE_HELP_DIR);
#endif
    for (const QString &folder : std::as_const(candidates)) {
        // cleanPath removes the ".." left in by the candidate beside the program.
        if (holdsIndex(folder))
            return QDir::cleanPath(folder);
    }
    return {};
}

// Climbs from the widget through its parents, across window borders too, and stops at the first
// one that yields a topic. A null widget skips the loop and gets the main window's topic.
int helpContextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // An unset property gives an invalid variant, and a negative number counts as not set;
        // both let the search go on.
        const QVariant own = w->property("helpContext");
        if (own.isValid() && own.toInt() >= 0)
            return own.toInt();
        // Has to come before the class table, which would give a search window kSearch even while
        // it is adding.
        if (const auto *search = qobject_cast<const SearchWindow *>(w); search && search->isAdding())
            return helpcontext::kAddFiles;
        // inherits also matches base classes, so a listed subclass has to stand above its listed
        // base to get its own topic. The names are compared as text with their namespace; after a
        // class is renamed, a stale entry still compiles but no longer matches.
        for (const auto &[className, context] : kWindowTopics) {
            if (w->inherits(className))
                return context;
        }
    }
    return helpcontext::kMainWindow;
}

} // namespace kolvane::gui
