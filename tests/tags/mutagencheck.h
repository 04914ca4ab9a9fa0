#pragma once

// The independent reader of the writer tests: python3-mutagen, run as a separate program.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kolvane::test {

// Whether python3 with mutagen is installed.
bool haveMutagen();

// Runs a Python snippet with mutagen importable; `args` become sys.argv[1:]. The snippet prints
// JSON, which is returned (an empty object, with a test failure, when it fails).
QJsonObject runMutagen(const QString &script, const QStringList &args);

// What mutagen reads from an Ogg Vorbis file: {"vendor", "comments": [[name, value], ...],
// "channels", "sample_rate", "length"}.
QJsonObject mutagenOgg(const QString &path);
// The items of an APE tag: {"items": {key: [kind, hex of the value bytes]}}.
QJsonObject mutagenApe(const QString &path);

} // namespace kolvane::test
