/*
 * Tests names for characters, dots and lengths that a file system may not take and, where the
 * settings allow, rewrites them. checkLegalFileName works on a path and changes only its last
 * part; checkNameComponent builds one name from a stem and an extension. Both repair through
 * repairCharacters, but control characters count as bad only in the component check. The component
 * steps run in a fixed order, because deleting or cutting characters can expose dots and spaces
 * that a later step has to remove.
 */
#include "fileops/filenamecheck.h"

#include "settings/generalsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kolvane {

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Deletes or replaces every character for which `bad` holds.
QString repairCharacters(const QString &text, const NameCheckSettings &s, bool (*bad)(QChar))
{
    QString out;
    out.reserve(text.size());
    // A replacement that is itself illegal, a control character or null is not inserted, and the
    // bad character is dropped instead: "a:b" becomes "a_b" with "_" but "ab" with "/".
    const bool usable = !s.deleteIllegal && !isIllegalNameCharacter(s.replacement) && !isControl(s.replacement)
                        && !s.replacement.isNull();
    for (const QChar c : text) {
        if (!bad(c))
            out += c;
        else if (usable)
            out += s.replacement;
    }
    return out;
}

bool isIllegalOrControl(QChar c)
{
    return isIllegalNameCharacter(c) || isControl(c);
}

} // namespace

NameCheckSettings NameCheckSettings::fromGeneral(const GeneralSettings &settings)
{
    NameCheckSettings s;
    // The replace setting is stored inverted as deleteIllegal, which matters only while repair is
    // on.
    s.repair = settings.diskOrgReplaceDeleteIllegalCharacters;
    s.deleteIllegal = !settings.diskOrgReplaceIllegalCharacters;
    s.replacement = settings.diskOrgReplaceWithCharacter.isNull() ? QLatin1Char(' ')
                                                                  : settings.diskOrgReplaceWithCharacter;
    return s;
}

bool isIllegalNameCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'%':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'|':
    case u'\\':
        return true;
    default:
        return false;
    }
}

bool checkLegalFileName(QString &name, const NameCheckSettings &settings)
{
    // "/music/a:b" splits into "/music/" and "a:b". Without a slash the index is -1, so the folder
    // is empty and the whole name is the final part.
    const qsizetype split = name.lastIndexOf(u'/');
    const QString folder = split < 0 ? QString() : name.left(split + 1);
    const QString final = name.mid(split + 1);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return false;
    if (final.isEmpty())
        return false;
    // Only the final part is checked and repaired: the folder part names an existing folder and
    // its separators stay.
    if (!settings.repair) {
        for (const QChar c : final) {
            if (isIllegalNameCharacter(c))
                return false;
        }
        return true;
    }
    name = folder + repairCharacters(final, settings, isIllegalNameCharacter);
    return true;
}

QString cutToUtf8Bytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t u = text.at(i).unicode();
        int width = 1;
        qsizetype units = 1;
        // A surrogate pair is one character of four bytes and is taken or left whole. A lone
        // surrogate falls to the three-byte case below.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            width = 4;
            units = 2;
        } else if (u >= 0x800) {
            width = 3;
        } else if (u >= 0x80) {
            width = 2;
        }
        // With maxBytes 4, "aé€" needs 1 + 2 + 3 bytes, so the loop stops at 3 and returns "aé".
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += units;
    }
    return text.left(i);
}

ComponentCheck checkNameComponent(const QString &stem, const QString &extension, ComponentKind kind,
                                  const NameCheckSettings &settings, int maxBytes, TrailingDots trailing)
{
    ComponentCheck r;
    QStringList repairs;
    QString name = stem;
    // The name and the repairs are filled in only at the end, so a refused result carries just the
    // problem.
    const auto refuse = [&r](const QString &problem) {
        r.ok = false;
        r.problem = problem;
        return r;
    };
    if (name.trimmed().isEmpty())
        return refuse(QStringLiteral("empty"));
    bool hasBad = false;
    for (const QChar c : name)
        hasBad = hasBad || isIllegalOrControl(c);
    if (hasBad) {
        if (!settings.repair)
            return refuse(QStringLiteral("illegal characters"));
        name = repairCharacters(name, settings, isIllegalOrControl);
        repairs << QStringLiteral("illegal characters %1")
                       .arg(settings.deleteIllegal ? QStringLiteral("deleted") : QStringLiteral("replaced"));
    }
    // A leading dot would hide the file or folder ("." and ".." among them).
    qsizetype lead = 0;
    while (lead < name.size() && (name.at(lead) == u'.' || name.at(lead).isSpace()))
        ++lead;
    // Leading spaces go only when a dot is among them: " .cfg" becomes "cfg", while "  Live" keeps
    // its spaces. This follows the character repair because deleting the "?" of "?.x" uncovers a
    // dot.
    if (lead > 0 && name.left(lead).contains(u'.')) {
        name = name.mid(lead);
        repairs << QStringLiteral("leading dots removed");
    }
    // Where the target drops them, trailing dots and spaces go before the name is used, so the
    // name stored is the name on disk. A file name ends with its extension, unless it has none.
    const bool trimsEnd = trailing == TrailingDots::Remove && (kind == ComponentKind::Folder || extension.isEmpty());
    // Gives the length without trailing dots and spaces and changes nothing itself: "Vol. 1. "
    // gives 6, for "Vol. 1".
    const auto trimEnd = [&]() {
        qsizetype end = name.size();
        while (end > 0 && (name.at(end - 1) == u'.' || name.at(end - 1) == u' '))
            --end;
        return end;
    };
    if (trimsEnd && trimEnd() < name.size()) {
        name.truncate(trimEnd());
        repairs << QStringLiteral("trailing dots and spaces removed");
    }
    // Tested again because the repairs can use up the name, as with "..." or with ":::" when
    // illegal characters are deleted.
    if (name.trimmed().isEmpty())
        return refuse(QStringLiteral("only dots and spaces"));
    const int extBytes = int(extension.toUtf8().size());
    if (name.toUtf8().size() + extBytes > maxBytes) {
        // The extension is kept whole, so with 255 bytes and ".flac" the stem gets 250. An
        // extension that fills the limit leaves 0, and the empty stem is refused below.
        name = cutToUtf8Bytes(name, std::max(0, maxBytes - extBytes));
        // The cut can leave a new trailing dot or space: "ab. cd" cut to 4 bytes is "ab. ", which
        // is trimmed to "ab".
        if (trimsEnd)
            name.truncate(trimEnd());
        repairs << QStringLiteral("cut to %1 bytes").arg(maxBytes);
        if (name.trimmed().isEmpty())
            return refuse(QStringLiteral("too long"));
    }
    r.ok = true;
    r.name = name + extension;
    r.repairs = repairs.join(QStringLiteral(", "));
    return r;
}

} // namespace kolvane
