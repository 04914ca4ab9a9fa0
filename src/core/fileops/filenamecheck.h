#pragma once

#include <QChar>
#include <QString>

namespace kolvane {

struct GeneralSettings;

// How the file-name check treats a name with illegal characters (DISKORG_* settings).
struct NameCheckSettings {
    bool repair = false;        // repair such names; otherwise refuse them
    bool deleteIllegal = false; // when repairing: delete the characters; otherwise replace them
    QChar replacement = QLatin1Char(' ');

    static NameCheckSettings fromGeneral(const GeneralSettings &settings);
};

// The ten characters that may not stand in a name, so that names also work on the FAT, exFAT and
// NTFS media people carry: " % * / : < > ? | and backslash.
bool isIllegalNameCharacter(QChar c);

// The check of a whole name as the preferences test a replacement character: the text up to the
// last "/" must name an existing folder, the part after it must not be empty; then, with repair
// off, an illegal character in that last part fails the check (the name is left as it is); with
// repair on, each of them is deleted or replaced and the check succeeds. The folder part is kept.
bool checkLegalFileName(QString &name, const NameCheckSettings &settings);

// The largest name, in bytes, that file systems take (NAME_MAX).
inline constexpr int kMaxNameBytes = 255;

// The outcome of checking one component (a folder name, or a file name stem + extension) that
// the File Organizer builds from tag values.
struct ComponentCheck {
    bool ok = false;
    QString name;    // the name to use (repaired and cut) when ok
    QString repairs; // what was changed, for the plan ("illegal characters replaced", ...)
    QString problem; // why it is refused: "empty", "illegal characters", "only dots and spaces"
};

// Whether the target file system keeps a trailing dot or space of a name (every Linux one does;
// FAT, exFAT, NTFS and SMB drop them).
enum class TrailingDots { Keep, Remove };

// Checks one component: the illegal characters and the control characters (tabs, newlines) are
// refused or repaired as the settings say. Leading dots (a hidden file or folder, "." and "..")
// are removed whatever the settings say, and so are trailing dots and spaces of a folder name
// where the target drops them; both are reported as repairs, never refused. An empty result is
// refused. A name longer than maxBytes in UTF-8 is cut at a character boundary before the
// extension. `extension` (from the last "." on, or empty) is appended unchanged to a file name.
enum class ComponentKind { Folder, File };
ComponentCheck checkNameComponent(const QString &stem, const QString &extension, ComponentKind kind,
                                  const NameCheckSettings &settings, int maxBytes = kMaxNameBytes,
                                  TrailingDots trailing = TrailingDots::Keep);

// Cuts a text so that its UTF-8 form is at most maxBytes long, never inside a character.
QString cutToUtf8Bytes(const QString &text, int maxBytes);

} // namespace kolvane
