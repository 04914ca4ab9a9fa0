#pragma once

#include "settings/generalsettings.h"

#include <QString>

namespace kolvane {

// Which tags a file holds now.
struct PresentTags {
    bool id3v1 = false;
    bool id3v2 = false;
    bool ape = false;
    bool ogg = false;
};

// What the tag editor offers for one file: the tag it edits, which fields it may write, and which
// other tags it can import from or remove.
struct TagEditorRules {
    int format = 0;         // format code by extension; 0 for a file the editor has no tag for
    int tagType = -1;       // the primary tag type, -1 when none
    QString tagTypeCaption; // "ID3V2", "Ogg tag", "ID3V1", "APE 1.0" or "N/A"
    bool yearReadOnly = false;
    bool id3v2OnlyReadOnly = false; // composer, link, language, encoder
    bool copyrightReadOnly = false;
    bool genreFromListOnly = false; // ID3v1: only the genre table's names
    bool importId3v1 = false, importId3v2 = false, importOgg = false, importApe = false;
    bool removeId3v1 = false, removeId3v2 = false, removeApe = false;
};

TagEditorRules tagEditorRules(const QString &path, const GeneralSettings &settings);

// The tags the file holds (a WAV file's ID3v2 chunk or INFO list counts as its ID3v2 tag).
PresentTags detectPresentTags(const QString &path);

// The name the editor shows for the tag loaded: "Id3v2", "Ogg tag", "Id3v1", "Ape 1.0".
QString loadedTagName(int tagType);

// Whether the file holds tag kind `tagType` now (Ogg comments: always, they are part of the stream).
bool holdsTag(const PresentTags &present, int tagType);

// What the editor says when the file does not hold the tag it edits yet: "No ID3v2 tag yet: the
// fields come from the ID3v1 tag", or "No ID3v2 tag yet" when no tag gave the fields.
QString missingTagNote(int tagType, int sourceTagType);

// Removes one tag kind (ID3v1, ID3v2 or APE) from the file. The write is journaled when a journal
// is installed. False with the reason when the tag could not be removed.
bool removeTagFromFile(const QString &path, int tagType, QString *error = nullptr);

} // namespace kolvane
