/*
 * Turns a ThemeIcon into a QIcon by way of one constant table, kSources. themeIcon() tries the
 * desktop theme first and hands over to builtInIcon() when the table has no theme name or the
 * theme lacks it. builtInIcon() in turn uses the program's own PNG drawings when the row names
 * one, and otherwise asks the widget style. Both look up their row through sourceOf(), so a new
 * icon needs its enum value and a row here.
 */
#include "common/themeicons.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

#include <array>

namespace kolvane::gui {

namespace {

struct IconSource {
    ThemeIcon which;
    const char *themeName;           // freedesktop icon name; empty when the naming has none for it
    const char *resource;            // the built-in drawing ("cascade" stands for :/icons/cascade-SIZE.png)
    QStyle::StandardPixmap standard; // the style's picture when there is no drawing
};

// Marks rows that have no style picture. Such a row must name a drawing, because builtInIcon()
// then returns before it reads the standard field.
constexpr auto kNoStandard = QStyle::SP_CustomBase;

// The arrangement commands have no freedesktop name; their drawings show the windows' layout
// (the style's arrow pictures look like player buttons).
constexpr std::array kSources{
    IconSource{ThemeIcon::Kolvane, "org.kolvane.Kolvane", "kolvane", kNoStandard},
    IconSource{ThemeIcon::Cascade, "", "cascade", kNoStandard},
    IconSource{ThemeIcon::TileHorizontally, "", "tile-horizontally", kNoStandard},
    IconSource{ThemeIcon::TileVertically, "", "tile-vertically", kNoStandard},
    IconSource{ThemeIcon::AddFiles, "list-add", "", QStyle::SP_DirOpenIcon},
    IconSource{ThemeIcon::Browse, "folder-music", "", QStyle::SP_FileDialogDetailedView},
    IconSource{ThemeIcon::Search, "edit-find", "", QStyle::SP_FileDialogContentsView},
    IconSource{ThemeIcon::Volumes, "drive-harddisk", "", QStyle::SP_DriveHDIcon},
    IconSource{ThemeIcon::ViewFields, "view-list-details", "", QStyle::SP_FileDialogListView},
    IconSource{ThemeIcon::PreviewSongs, "media-playback-start", "", QStyle::SP_MediaPlay},
    IconSource{ThemeIcon::PlayPlaylist, "media-playback-start", "", QStyle::SP_MediaPlay},
    IconSource{ThemeIcon::Randomize, "media-playlist-shuffle", "", QStyle::SP_BrowserReload},
    IconSource{ThemeIcon::AddToPlaylist, "list-add", "", QStyle::SP_FileDialogNewFolder},
    IconSource{ThemeIcon::Hint, "dialog-information", "", QStyle::SP_MessageBoxQuestion},
    IconSource{ThemeIcon::OpenFiles, "document-open", "", QStyle::SP_FileDialogContentsView},
    IconSource{ThemeIcon::Delete, "edit-delete", "", QStyle::SP_TrashIcon},
    IconSource{ThemeIcon::Refresh, "view-refresh", "", QStyle::SP_BrowserReload},
    IconSource{ThemeIcon::TechPanel, "audio-x-generic", "", QStyle::SP_FileDialogInfoView},
    IconSource{ThemeIcon::CollectionProperties, "document-properties", "", QStyle::SP_FileDialogDetailedView},
    IconSource{ThemeIcon::SaveAsPlaylist, "document-save-as", "", QStyle::SP_DialogSaveButton},
    IconSource{ThemeIcon::Play, "media-playback-start", "", QStyle::SP_MediaPlay},
    IconSource{ThemeIcon::Pause, "media-playback-pause", "", QStyle::SP_MediaPause},
    IconSource{ThemeIcon::Stop, "media-playback-stop", "", QStyle::SP_MediaStop},
    IconSource{ThemeIcon::Next, "media-skip-forward", "", QStyle::SP_MediaSkipForward},
    IconSource{ThemeIcon::Previous, "media-skip-backward", "", QStyle::SP_MediaSkipBackward},
    IconSource{ThemeIcon::Close, "window-close", "", QStyle::SP_TitleBarCloseButton},
    IconSource{ThemeIcon::Volume, "audio-volume-high", "", QStyle::SP_MediaVolume},
    IconSource{ThemeIcon::Question, "dialog-question", "", QStyle::SP_MessageBoxQuestion},
    IconSource{ThemeIcon::Computer, "computer", "", QStyle::SP_ComputerIcon},
    IconSource{ThemeIcon::FixedDrive, "drive-harddisk", "", QStyle::SP_DriveHDIcon},
    IconSource{ThemeIcon::RemovableDrive, "drive-removable-media", "", QStyle::SP_DriveFDIcon},
    IconSource{ThemeIcon::OpticalDrive, "drive-optical", "", QStyle::SP_DriveCDIcon},
    IconSource{ThemeIcon::NetworkShare, "network-server", "", QStyle::SP_DriveNetIcon},
};

// Searches the table by value, so rows need not follow the order of the enum. The first row has a
// second role: a value without a row gets it, which is why the program's own icon has to stay at
// the front.
const IconSource &sourceOf(ThemeIcon which)
{
    for (const IconSource &s : kSources) {
        if (s.which == which)
            return s;
    }
    return kSources.front();
}

} // namespace

QIcon builtInIcon(ThemeIcon which)
{
    // Example: Cascade has the resource "cascade" and is loaded from drawings, while Question has
    // an empty resource and goes to the style as SP_MessageBoxQuestion.
    const IconSource &s = sourceOf(which);
    if (*s.resource) {
        QIcon icon;
        for (int size : {16, 24, 32, 48, 64, 128}) {
            // For Cascade at size 16 this gives ":/icons/cascade-16.png". Sizes without a file are
            // skipped, so a drawing may come in only some of them and QIcon picks or scales from
            // those added.
            const QString file = QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(s.resource)).arg(size);
            if (QFile::exists(file))
                icon.addFile(file, QSize(size, size));
        }
        // A row with a drawing never falls through to the style; if none of its files exists, the
        // icon returned is null.
        return icon;
    }
    // The style belongs to the application object, so this path needs a running QApplication.
    return QApplication::style()->standardIcon(s.standard);
}

QIcon themeIcon(ThemeIcon which)
{
    const IconSource &s = sourceOf(which);
    if (*s.themeName) {
        const QString name = QLatin1String(s.themeName);
        // The theme is asked first because fromTheme() gives a null icon for a name it cannot
        // find, which would leave the caller without a picture instead of with the built-in one.
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return builtInIcon(which);
}

} // namespace kolvane::gui
