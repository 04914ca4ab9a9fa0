#pragma once

#include "playlists/playerhandoff.h"

#include <QString>
#include <QStringList>

namespace kolvane::gui {

// What the lists hand files to: the desktop's player.
class FilePlayer
{
public:
    virtual ~FilePlayer() = default;
    // False with a message when nothing could be handed over (no files: false, no message).
    virtual bool playFiles(const QStringList &paths, PlayVerb verb, QString *error = nullptr) = 0;
};

} // namespace kolvane::gui
