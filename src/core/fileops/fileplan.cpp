#include "fileops/fileplan.h"

#include "archive/connection.h"
#include "archive/recordaccess.h"
#include "archive/statement.h"
#include "fileops/filemover.h"
#include "fileops/filenameformat.h"
#include "volumes/filelocation.h"
#include "volumes/mounttable.h"
#include "volumes/namingrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace kolvane {

namespace {

// A conflict the run declines whatever is answered: renaming never replaces a file, and two files
// of one run aiming at one target never replace each other. Such a file stays where it is.
bool surelyDeclined(FileOperation operation, const PlannedFile &f)
{
    return f.status == PlanStatus::Conflict
           && (operation == FileOperation::Rename || (!f.targetExists && f.conflictRowId < 0));
}

// Whether the run may take the file away from its source.
bool mayLeave(FileOperation operation, const PlannedFile &f)
{
    return f.status == PlanStatus::Ready || (f.status == PlanStatus::Conflict && !surelyDeclined(operation, f));
}

QString joinPath(const QString &folder, const QString &name)
{
    // The root and the empty path are special because the general form would give "//a.mp3" for
    // "/" and "a.mp3".
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return QString(u'/' + name);
    return QString(folder + u'/' + name);
}

// A path directly below the root, or one without a slash, gives "/".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// What the plan learns once per target folder.
struct FolderFacts {
    bool exists = false;
    dev_t device = 0;
    int maxNameBytes = kMaxNameBytes;
    PathMedium medium;
    NamingRules rules;
};

// A planning its caller stopped is refused as a whole.
bool planningStopped(const PlanContext &context, FilePlan &plan)
{
    if (!context.keepGoing || context.keepGoing())
        return false;
    plan.files.clear();
    plan.foldersToCreate.clear();
    plan.error = QStringLiteral("Organizing stopped ");
    return true;
}

class Planner
{
public:
    Planner(FilePlan &plan, const PlanContext &context)
        : m_plan(plan), m_context(context), m_mounted(mountedVolumesOf(context.drives))
    {
        m_plan.drives = context.drives;
    }

    const FolderFacts &folder(const QString &path)
    {
        auto it = m_folders.find(path);
        if (it != m_folders.end())
            return it.value();
        FolderFacts f;
        struct stat st {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            f.exists = true;
            f.device = st.st_dev;
            f.maxNameBytes = maxNameBytesOf(path);
            f.rules = namingRulesOfFolder(m_context.drives, path);
        } else {
            // A folder still to be made lies on the file system of the folder above it.
            const qsizetype slash = path.lastIndexOf(u'/');
            if (slash > 0) {
                const FolderFacts &parent = folder(path.left(slash));
                f.device = parent.device;
                f.maxNameBytes = parent.maxNameBytes;
                f.rules = parent.rules;
            } else {
                f.rules = namingRulesOfFolder(m_context.drives, path);
            }
        }
        f.medium = mediumOfPath(m_context.drives, path);
        return m_folders.insert(path, f).value();
    }

    // Fills source, and marks the file unavailable when it cannot be reached.
    bool resolveSource(PlannedFile &f)
    {
        f.source = rowFullPath(f.row, m_mounted);
        if (f.source.isEmpty()) {
            f.status = PlanStatus::Unavailable;
            f.message = insertVolumeText(f.row);
            return false;
        }
        struct stat st {
        };
        // stat() follows symbolic links, so a link to a regular file passes, while a folder or a
        // dangling link makes the file unavailable.
        if (::stat(QFile::encodeName(f.source).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            f.status = PlanStatus::Unavailable;
            f.message = QStringLiteral("File not found: ") + f.source;
            return false;
        }
        m_sourceDevice = st.st_dev;
        return true;
    }

    // Sets the target, its stored identity and the conflicts; `folderPath` holds the target.
    void placeTarget(PlannedFile &f, const QString &folderPath, const QString &name)
    {
        f.target = joinPath(folderPath, name);
        const FolderFacts &facts = folder(folderPath);
        if (!facts.medium.isValid()) {
            f.status = PlanStatus::Refused;
            f.message = QStringLiteral("No volume holds the folder ") + folderPath;
            return;
        }
        const QString below = facts.medium.storedPath;
        f.targetPath = joinPath(below, name);
        f.targetDiskId = facts.medium.diskId;
        f.targetLabel = facts.medium.label;
        f.targetDriveType = facts.medium.typeCode;
        if (f.targetPath.size() > kMaxStoredPathLength) {
            f.status = PlanStatus::Refused;
            f.message = QStringLiteral("Path too long ") + f.target;
            return;
        }
        f.crossFilesystem = m_sourceDevice != facts.device;
        if (f.target == f.source) {
            f.status = PlanStatus::AlreadyThere;
            return;
        }
        f.caseOnly = f.target.compare(f.source, Qt::CaseInsensitive) == 0;
        const QString key = f.target.toCaseFolded();
        if (m_targets.contains(key)) {
            f.status = PlanStatus::Conflict;
            f.message = QStringLiteral("Another file of this run goes to ") + f.target;
            return;
        }
        m_targets.insert(key);
        if (facts.exists && pathExists(f.target)) {
            // Where letter case is folded the other spelling is the file itself, whatever inode
            // numbers the driver gives the two spellings.
            if (isSameFile(f.target, f.source) || (f.caseOnly && facts.rules.foldsCase)) {
                if (!f.caseOnly) { // a second name (hard link) of the same file
                    f.status = PlanStatus::AlreadyThere;
                    return;
                }
            } else {
                f.targetExists = true;
                f.status = PlanStatus::Conflict;
                f.message = QStringLiteral("A file already exists at ") + f.target;
            }
        }
        if (m_context.connection) {
            const int other = archivedRow(f.targetPath, f.targetDiskId);
            if (other >= 0 && other != f.row.id) {
                f.conflictRowId = other;
                if (f.status != PlanStatus::Conflict) {
                    f.status = PlanStatus::Conflict;
                    f.message = QStringLiteral("Another archived file is at ") + f.target;
                }
            }
        }
    }

    // Records the folders from `folderPath` up to the first existing one as to be created.
    void createFolders(const QString &folderPath)
    {
        QStringList chain;
        QString p = folderPath;
        // Stopping at a planned folder is enough, since its missing parents were recorded with it.
        // If only "/m" exists, "/m/A/B" adds "/m/A" and "/m/A/B", and a later "/m/A/C" adds just
        // itself. Prepending puts parents before children.
        while (!p.isEmpty() && p != QLatin1String("/") && !m_planned.contains(p) && !folder(p).exists) {
            chain.prepend(p);
            m_planned.insert(p);
            // For a folder directly below the root this leaves an empty string, which ends the
            // loop.
            p = p.left(p.lastIndexOf(u'/'));
        }
        m_plan.foldersToCreate += chain;
    }

    // Reads every archived path below a folder of a volume at once (the organizer's base), so
    // the conflicts of a large run cost no query per file.
    void prefetchArchivedBelow(const PathMedium &base)
    {
        if (!m_context.connection || !base.isValid())
            return;
        QString prefix = base.storedPath;
        // The closing slash keeps a base of "/Music" from also matching "/Music2/a.mp3".
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        // instr() = 1 is a plain prefix test: unlike LIKE, it gives "%" and "_" in folder names no
        // special meaning and does not fold case.
        Statement q(*m_context.connection, QStringLiteral("SELECT id, dPath FROM maindata WHERE dDriveSerialNumber = ? "
                                                          "AND instr(dPath, ?) = 1"));
        q.bind(1, base.diskId).bind(2, prefix);
        while (q.next())
            m_archived.insert(q.toText(1), q.toInt(0));
        m_prefetchedDisk = base.diskId;
        m_prefetchedPrefix = prefix;
    }

    // The spelling of a name in a folder: where the folder's file system folds letter case, the
    // spelling of an entry already there, else of the first name planned for it in this run.
    // `keep` (a case-only rename of the file itself) is never replaced by another spelling.
    QString spelling(const QString &parent, const QString &name, const QString &keep = {})
    {
        const FolderFacts &facts = folder(parent);
        if (!facts.rules.foldsCase)
            return name;
        const QString key = name.toCaseFolded();
        auto &names = m_spellings[parent];
        if (!m_listed.contains(parent)) {
            m_listed.insert(parent);
            if (facts.exists) {
                const QStringList entries = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                   | QDir::Hidden | QDir::System);
                for (const QString &e : entries)
                    names.insert(e.toCaseFolded(), e);
            }
        }
        const auto it = names.constFind(key);
        if (it != names.constEnd() && it.value() != keep)
            return it.value();
        if (it == names.constEnd())
            names.insert(key, name);
        return name;
    }

    // A path below a mount point with each folder spelled as on disk where letter case is folded
    // ("/media/usb/music" typed for the folder "Music").
    QString spellingOfPath(const QString &path, const QString &mountPoint)
    {
        if (mountPoint.isEmpty() || !isPathAtOrBelow(path, mountPoint) || path == mountPoint)
            return path;
        QString out = mountPoint == QLatin1String("/") ? QString() : mountPoint;
        const QStringList parts = path.mid(out.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString &part : parts)
            out = joinPath(out.isEmpty() ? QStringLiteral("/") : out,
                           spelling(out.isEmpty() ? QStringLiteral("/") : out, part));
        return out;
    }

    // A target that another file of this run leaves (1 -> 2 while 2 -> 3, or a <-> b) is no
    // conflict: the file waits for the other one. Only moves and renames leave their sources, and
    // only files the run does not surely decline: a link onto one of those is taken back, and so
    // are the links onto the files that then stay, until every link ends on a file that leaves.
    void linkLeavingTargets()
    {
        if (m_plan.operation == FileOperation::Copy)
            return;
        const QList<PlannedFile> before = m_plan.files;
        QList<bool> leaving(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const PlannedFile &f = before.at(i);
            leaving[i] = f.status == PlanStatus::Ready || f.status == PlanStatus::Conflict;
        }
        for (;;) {
            linkTargetsLeftBy(leaving);
            bool changed = false;
            for (qsizetype i = 0; i < m_plan.files.size(); ++i) {
                if (leaving.at(i) && !mayLeave(m_plan.operation, m_plan.files.at(i))) {
                    leaving[i] = false;
                    changed = true;
                }
            }
            if (!changed)
                return;
            m_plan.files = before;
        }
    }

    void linkTargetsLeftBy(const QList<bool> &leaving)
    {
        QHash<QString, qsizetype> exact;
        QHash<QString, qsizetype> folded;
        for (qsizetype i = 0; i < m_plan.files.size(); ++i) {
            const PlannedFile &f = m_plan.files.at(i);
            if (leaving.at(i)) {
                exact.insert(f.source, i);
                folded.insert(f.source.toCaseFolded(), i);
            }
        }
        for (qsizetype i = 0; i < m_plan.files.size(); ++i) {
            PlannedFile &f = m_plan.files[i];
            if (f.status != PlanStatus::Conflict || (!f.targetExists && f.conflictRowId < 0))
                continue;
            qsizetype j = exact.value(f.target, -1);
            if (j < 0 && folder(folderOf(f.target)).rules.foldsCase)
                j = folded.value(f.target.toCaseFolded(), -1);
            if (j < 0 || j == i)
                continue;
            const PlannedFile &other = m_plan.files.at(j);
            if (f.conflictRowId >= 0 && f.conflictRowId != other.row.id)
                continue; // the archive holds yet another file there
            f.after = j;
            f.targetExists = false;
            f.conflictRowId = -1;
            f.status = PlanStatus::Ready;
            f.message.clear();
        }
    }

private:
    int archivedRow(const QString &path, const QString &diskId)
    {
        // Inside the prefetched part a path missing from the hash is a definite "not archived". A
        // target on another volume, or a plan without a prefetch such as a rename, goes to a query
        // of its own.
        if (!m_prefetchedDisk.isEmpty() && diskId == m_prefetchedDisk && path.startsWith(m_prefetchedPrefix))
            return m_archived.value(path, -1);
        return findRow(*m_context.connection, path, diskId);
    }

    FilePlan &m_plan;
    const PlanContext &m_context;
    MountedVolumes m_mounted;
    QHash<QString, FolderFacts> m_folders;
    QSet<QString> m_targets;
    QSet<QString> m_planned;
    dev_t m_sourceDevice = 0;
    QHash<QString, int> m_archived;
    QString m_prefetchedDisk;
    QString m_prefetchedPrefix;
    QHash<QString, QHash<QString, QString>> m_spellings; // folder -> folded name -> spelling
    QSet<QString> m_listed;
};

// Control characters here are those below 0x20 and 0x7f. planRename passes the name with its
// extension, after ruling out an empty value, so a dot in front comes from the format's value.
bool hasLeadingDotOrControl(const QString &name)
{
    if (name.startsWith(u'.'))
        return true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The base folder with symbolic links of its existing part resolved; empty when not absolute.
QString resolveBase(const QString &base)
{
    if (!base.startsWith(u'/'))
        return {};
    const QString clean = QDir::cleanPath(base);
    QString probe = clean;
    QString rest;
    // Climbs to the deepest existing folder and collects the rest. If "/music" links to "/data/m",
    // then "/music/new/x" stops at "/music" with the rest "/new/x" and becomes "/data/m/new/x".
    // The root is a folder, so the loop ends.
    while (!QFileInfo(probe).isDir()) {
        const qsizetype slash = probe.lastIndexOf(u'/');
        rest.prepend(probe.mid(slash));
        probe = slash == 0 ? QStringLiteral("/") : probe.left(slash);
    }
    const QString canonical = QFileInfo(probe).canonicalFilePath();
    // The rest starts with a slash, so joining it to a root of "/" would double it.
    return canonical == QLatin1String("/") ? (rest.isEmpty() ? canonical : rest) : canonical + rest;
}

QString fieldOf(const ArchiveRow &row, FolderChoice choice)
{
    switch (choice) {
    case FolderChoice::Artist:
    // Only the first level of the pair; planOrganize appends the album as a second folder.
    case FolderChoice::ArtistAlbum:
        return row.artist;
    case FolderChoice::Album:
        return row.album;
    case FolderChoice::Comment:
        return row.comment;
    case FolderChoice::Genre:
        return row.genre;
    case FolderChoice::Year:
        return QString::number(row.year);
    case FolderChoice::Skip:
        break;
    }
    return {};
}

QString fieldNameOf(FolderChoice choice)
{
    switch (choice) {
    case FolderChoice::Artist:
    case FolderChoice::ArtistAlbum:
        return QStringLiteral("artist");
    case FolderChoice::Album:
        return QStringLiteral("album");
    case FolderChoice::Comment:
        return QStringLiteral("comment");
    case FolderChoice::Genre:
        return QStringLiteral("genre");
    case FolderChoice::Year:
        return QStringLiteral("year");
    case FolderChoice::Skip:
        break;
    }
    return {};
}

// What was wrong with a name, for the message: "empty artist", "illegal characters in the
// album \"AC/DC\"".
QString problemText(const QString &problem, const QString &field, const QString &value)
{
    if (problem == QLatin1String("empty"))
        return QStringLiteral("empty ") + field;
    return QStringLiteral("%1 in the %2 \"%3\"").arg(problem, field, value);
}

TrailingDots trailingDotsOf(const NamingRules &rules)
{
    return rules.dropsTrailingDots ? TrailingDots::Remove : TrailingDots::Keep;
}

} // namespace

int FilePlan::count(PlanStatus status) const
{
    int n = 0;
    for (const PlannedFile &f : files)
        n += f.status == status ? 1 : 0;
    return n;
}

QString insertVolumeText(const ArchiveRow &row)
{
    // The one text every action on a file of an absent medium gives.
    return insertVolumeText(row.diskId, row.driveLabel.trimmed(), row.path);
}

FilePlan planRename(const QList<ArchiveRow> &rows, const QString &format, const PlanContext &context)
{
    FilePlan plan;
    plan.operation = FileOperation::Rename;
    plan.files.reserve(rows.size());
    Planner planner(plan, context);
    for (const ArchiveRow &row : rows) {
        if (planningStopped(context, plan))
            return plan;
        PlannedFile f;
        f.row = row;
        const QString value = expandFileNameFormat(format, &row).value;
        const QString name = value + extensionOfPath(row.path);
        if (!planner.resolveSource(f)) {
            plan.files.append(f);
            continue;
        }
        const QString folder = folderOf(f.source);
        f.displayTarget = folder + u'/' + name;
        if (value.isEmpty()) {
            f.status = PlanStatus::Skipped;
            f.message = QStringLiteral("The format gives no name for ") + f.source;
        } else if (value.contains(u'/') || value.contains(u'\\') || value.contains(u':') || hasLeadingDotOrControl(name)
                   || name.toUtf8().size() > planner.folder(folder).maxNameBytes) {
            f.status = PlanStatus::Refused;
            f.target = f.displayTarget;
            f.message = QStringLiteral("Couldn't rename file to: ") + f.displayTarget;
        } else {
            planner.placeTarget(f, folder, name);
            // Renaming keeps the file on its volume: the row keeps its identity.
            f.crossFilesystem = false;
            if (f.status != PlanStatus::Refused) {
                f.targetDiskId = row.diskId;
                f.targetLabel = row.driveLabel;
                f.targetDriveType = row.driveTypeNo;
                f.targetPath = joinPath(folderOf(row.path), name);
                if (f.targetPath.size() > kMaxStoredPathLength && f.status != PlanStatus::AlreadyThere) {
                    f.status = PlanStatus::Refused;
                    f.message = QStringLiteral("Path too long ") + f.target;
                }
            }
        }
        plan.files.append(f);
    }
    planner.linkLeavingTargets();
    return plan;
}

FilePlan planOrganize(const QList<ArchiveRow> &rows, const OrganizeOptions &options, const PlanContext &context)
{
    FilePlan plan;
    plan.operation = options.operation;
    plan.removeEmptyFolders = options.operation == FileOperation::Move && options.removeEmptyFolders;
    QString base = resolveBase(options.base);
    if (base.isEmpty()) {
        plan.error = QStringLiteral("Please select a valid parent folder.");
        return plan;
    }
    if (!mediumOfPath(context.drives, base).isValid()) {
        plan.error = QStringLiteral("No volume with an identifier holds the folder ") + base;
        return plan;
    }
    plan.files.reserve(rows.size());
    Planner planner(plan, context);
    base = planner.spellingOfPath(base, mountPointOfPath(context.drives, base));
    plan.base = base;
    planner.prefetchArchivedBelow(mediumOfPath(context.drives, base));
    for (const ArchiveRow &row : rows) {
        if (planningStopped(context, plan))
            return plan;
        PlannedFile f;
        f.row = row;
        if (!planner.resolveSource(f)) {
            plan.files.append(f);
            continue;
        }
        // The folder names, each field on its own.
        QStringList raw;
        QStringList fields;
        if (options.folders != FolderChoice::Skip) {
            raw << fieldOf(row, options.folders);
            fields << fieldNameOf(options.folders);
        }
        if (options.folders == FolderChoice::ArtistAlbum) {
            raw << row.album;
            fields << QStringLiteral("album");
        }
        QString display = base;
        for (const QString &r : raw)
            display += u'/' + r;
        QString folderPath = base;
        QStringList repairs;
        QString folderProblem;
        for (qsizetype k = 0; k < raw.size(); ++k) {
            const QString &r = raw.at(k);
            const FolderFacts &parent = planner.folder(folderPath);
            const ComponentCheck c = checkNameComponent(r, QString(), ComponentKind::Folder, context.names,
                                                        parent.maxNameBytes, trailingDotsOf(parent.rules));
            if (!c.ok) {
                folderProblem = problemText(c.problem, fields.at(k), r);
                break;
            }
            if (!c.repairs.isEmpty())
                repairs << QStringLiteral("folder \"%1\": %2").arg(r, c.repairs);
            folderPath += u'/' + planner.spelling(folderPath, c.name);
        }
        const QString extension = extensionOfPath(row.path);
        QString stem;
        switch (options.names) {
        case NameChoice::Keep: {
            const QString last = lastPathComponent(row.path);
            stem = last.left(last.size() - extension.size());
            break;
        }
        case NameChoice::ArtistTitle:
            stem = expandFileNameFormat(QStringLiteral("%0 - %1"), &row).value;
            break;
        case NameChoice::Title:
            stem = expandFileNameFormat(QStringLiteral("%1"), &row).value;
            break;
        case NameChoice::Custom:
            stem = expandFileNameFormat(options.customFormat, &row).value;
            break;
        }
        f.displayTarget = display + u'/' + stem + extension;
        if (!folderProblem.isEmpty()) {
            f.status = PlanStatus::Refused;
            f.message = QStringLiteral("Couldn't create folder for ") + f.source + QStringLiteral(": ") + folderProblem;
            plan.files.append(f);
            continue;
        }
        const FolderFacts &target = planner.folder(folderPath);
        const ComponentCheck n = checkNameComponent(stem, extension, ComponentKind::File, context.names,
                                                    target.maxNameBytes, trailingDotsOf(target.rules));
        if (!n.ok) {
            f.status = PlanStatus::Refused;
            f.message = QStringLiteral("Illegal filename ") + stem + extension + QStringLiteral(": ")
                        + (n.problem == QLatin1String("empty") ? QStringLiteral("empty name") : n.problem);
            plan.files.append(f);
            continue;
        }
        if (!n.repairs.isEmpty())
            repairs << QStringLiteral("file name: ") + n.repairs;
        f.repairs = repairs.join(QStringLiteral("; "));
        // In its own folder, the file's own name in another case stays as planned: that is a
        // case-only move.
        const bool ownFolder = folderOf(f.source).compare(folderPath, Qt::CaseInsensitive) == 0;
        planner.placeTarget(f, folderPath,
                            planner.spelling(folderPath, n.name, ownFolder ? lastPathComponent(f.source) : QString()));
        if (f.status == PlanStatus::Ready || f.status == PlanStatus::Conflict)
            planner.createFolders(folderPath);
        plan.files.append(f);
    }
    planner.linkLeavingTargets();
    return plan;
}

QList<PlannedMove> orderMoves(const FilePlan &plan)
{
    const qsizetype n = plan.files.size();
    const auto moves = [&plan](qsizetype i) {
        const PlanStatus st = plan.files.at(i).status;
        return st == PlanStatus::Ready || st == PlanStatus::Conflict;
    };
    // A file waits only for one that may really leave its target.
    const auto leaves = [&plan](qsizetype i) { return mayLeave(plan.operation, plan.files.at(i)); };
    // Each file waits for at most one other (the one leaving its target), and at most one waits
    // for it: the links form chains and cycles. A cycle is cut at its first file in plan order.
    QList<qsizetype> after(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype a = plan.files.at(i).after;
        if (moves(i) && a >= 0 && a < n && leaves(a))
            after[i] = a;
    }
    QList<char> state(n, 0); // 0 not seen, 1 on the current walk, 2 done
    QList<bool> cut(n, false);
    QList<qsizetype> cycleOf(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        QList<qsizetype> walk;
        qsizetype j = i;
        while (j >= 0 && state.at(j) == 0) {
            state[j] = 1;
            walk.append(j);
            j = after.at(j);
        }
        if (j >= 0 && state.at(j) == 1) {
            qsizetype first = j;
            for (qsizetype k = walk.indexOf(j); k < walk.size(); ++k)
                first = std::min(first, walk.at(k));
            cut[first] = true;
            for (qsizetype k = walk.indexOf(j); k < walk.size(); ++k)
                cycleOf[walk.at(k)] = first;
        }
        for (const qsizetype k : walk)
            state[k] = 2;
    }
    // Waves along the cut links: a file goes one wave after the file it waits for.
    QList<int> wave(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        QList<qsizetype> walk;
        qsizetype j = i;
        while (j >= 0 && wave.at(j) < 0) {
            walk.append(j);
            j = cut.at(j) ? -1 : after.at(j);
        }
        int w = j >= 0 ? wave.at(j) : -1;
        for (qsizetype k = walk.size() - 1; k >= 0; --k)
            wave[walk.at(k)] = ++w;
    }
    QList<PlannedMove> out;
    for (qsizetype i = 0; i < n; ++i) {
        if (!moves(i))
            continue;
        if (cut.at(i)) {
            // To a temporary name first; to its target once the file there has left.
            out.append({i, PlannedMove::Part::ToTemporary, 0, i});
            out.append({i, PlannedMove::Part::FromTemporary, wave.at(after.at(i)) + 1, i});
        } else {
            out.append({i, PlannedMove::Part::Whole, wave.at(i), cycleOf.at(i)});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PlannedMove &x, const PlannedMove &y) { return x.wave < y.wave; });
    return out;
}

QList<ArchiveRow> readRowsById(Connection &connection, const QList<int> &ids)
{
    QHash<int, ArchiveRow> byId;
    // Splits the ids into groups of 50, so 120 ids take three statements with 50, 50 and 20
    // placeholders. An empty list runs none.
    for (qsizetype start = 0; start < ids.size(); start += 50) {
        const qsizetype n = std::min<qsizetype>(50, ids.size() - start);
        QString sql = QStringLiteral("SELECT * FROM maindata WHERE id IN (");
        for (qsizetype i = 0; i < n; ++i)
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
        sql += u')';
        Statement q(connection, sql);
        for (qsizetype i = 0; i < n; ++i)
            q.bind(int(i + 1), ids.at(start + i));
        while (q.next()) {
            ArchiveRow row;
            readRowComplete(row, q);
            byId.insert(row.id, row);
        }
    }
    QList<ArchiveRow> out;
    out.reserve(byId.size());
    // IN returns rows in no promised order, so the result is rebuilt by walking the ids as given.
    for (const int id : ids) {
        auto it = byId.find(id);
        if (it != byId.end()) {
            out.append(it.value());
            byId.erase(it); // an id given twice is taken once
        }
    }
    return out;
}

QList<ArchiveRow> readRowsBelowPath(Connection &connection, const PresentVolumes &drives, const QString &path)
{
    QList<ArchiveRow> out;
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. Falling back to the cleaned
    // absolute path still finds the rows of files that are gone from the disk.
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(info.absoluteFilePath());
    const PathMedium medium = mediumOfPath(drives, canonical);
    // No volume for the path gives an empty list, the same result as a path with nothing archived
    // below it.
    if (!medium.isValid())
        return out;
    QString prefix = medium.storedPath;
    Statement q(connection, QStringLiteral("SELECT * FROM maindata WHERE dDriveSerialNumber = ? AND (dPath = ? OR "
                                           "instr(dPath, ?) = 1) ORDER BY dPath"));
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // The path without an added slash matches a single file and the prefix matches a folder's
    // contents: "/Music/A" finds itself and "/Music/A/x.mp3" but not "/Music/AB.mp3".
    q.bind(1, medium.diskId).bind(2, medium.storedPath).bind(3, prefix);
    while (q.next()) {
        ArchiveRow row;
        readRowComplete(row, q);
        out.append(row);
    }
    return out;
}

} // namespace kolvane
