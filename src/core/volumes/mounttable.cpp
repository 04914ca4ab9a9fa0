/*
 * Reads the kernel's mountinfo text and reduces it to the mounts that may hold user files. The
 * calls chain: readMountInfo gives the bytes, parseMountInfo makes entries in file order,
 * volumeMounts filters and sorts them, and mountIndexOfPath picks the one holding a path. File
 * order matters until volumeMounts has run, because it tells which of two mounts on one point came
 * later. An unreadable file gives empty text and so an empty table, not an error.
 */
#include "mounttable.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace kolvane {

QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // An escape needs three octal digits after the backslash: "\040" is 0*64 + 4*8 + 0 = 32, a
        // space. Values over 255, such as "\777" = 511, stay as written.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            const auto octal = [](char x) { return x >= '0' && x <= '7'; };
            if (octal(a) && octal(b) && octal(d)) {
                const int value = (a - '0') * 64 + (b - '0') * 8 + (d - '0');
                if (value < 256) {
                    out.append(char(value));
                    i += 3;
                    continue;
                }
            }
        }
        out.append(c);
    }
    // Decoding waits for the whole field, since one UTF-8 character may span several bytes.
    return QString::fromUtf8(out);
}

MountTable parseMountInfo(const QByteArray &text)
{
    MountTable table;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 7)
            continue;
        // The number of optional fields varies, so the "-" is searched for, starting after the six
        // fixed fields.
        const qsizetype sep = f.indexOf(QByteArray("-"), 6);
        if (sep < 0 || sep + 1 >= f.size())
            continue;
        MountEntry e;
        bool okId = false, okParent = false, okMajor = false, okMinor = false;
        e.mountId = f.at(0).toInt(&okId);
        e.parentId = f.at(1).toInt(&okParent);
        const QList<QByteArray> dev = f.at(2).split(':');
        if (dev.size() == 2) {
            e.devMajor = dev.at(0).toUInt(&okMajor);
            e.devMinor = dev.at(1).toUInt(&okMinor);
        }
        if (!okId || !okParent || !okMajor || !okMinor)
            continue;
        // Unescaping comes after the split, or a space inside a folder name would cut the field in
        // two.
        e.root = unescapeMountField(f.at(3));
        e.mountPoint = unescapeMountField(f.at(4));
        e.fsType = unescapeMountField(f.at(sep + 1));
        if (sep + 2 < f.size())
            e.source = unescapeMountField(f.at(sep + 2));
        if (!e.mountPoint.startsWith(u'/'))
            continue;
        table.append(e);
    }
    return table;
}

bool isPseudoFilesystem(const QString &fsType)
{
    static const QSet<QString> pseudo{
        QStringLiteral("proc"),        QStringLiteral("sysfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devpts"),      QStringLiteral("mqueue"),
        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),     QStringLiteral("securityfs"),
        QStringLiteral("pstore"),      QStringLiteral("bpf"),         QStringLiteral("configfs"),
        QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),   QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("devtmpfs"),    QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),        QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),        QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),
        QStringLiteral("sockfs"),      QStringLiteral("pipefs"),      QStringLiteral("cpuset"),
        QStringLiteral("zonefs"),
    };
    return pseudo.contains(fsType);
}

bool isPathAtOrBelow(const QString &path, const QString &folder)
{
    // The root already ends in a slash, so the check below would reject "/home", where index 1 is
    // "h".
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    if (!path.startsWith(folder))
        return false;
    // The next character must be a slash: "/media/usb2" starts with "/media/usb" but has "2" at
    // index 10, so it is not below it.
    return path.size() == folder.size() || path.at(folder.size()) == u'/';
}

MountTable volumeMounts(const MountTable &all)
{
    static const QString systemFolders[] = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    MountTable out;
    for (const MountEntry &e : all) {
        if (isPseudoFilesystem(e.fsType))
            continue;
        bool system = false;
        // This catches mounts whose type alone would pass, such as a tmpfs on /dev/shm.
        for (const QString &s : systemFolders)
            system = system || isPathAtOrBelow(e.mountPoint, s);
        if (system)
            continue;
        // A later mount on the same point hides the earlier one.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const MountEntry &o) { return o.mountPoint == e.mountPoint; }),
                  out.end());
        out.append(e);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MountEntry &a, const MountEntry &b) { return a.mountPoint < b.mountPoint; });
    return out;
}

QByteArray readMountInfo(const QString &path)
{
    // Files in /proc report size 0: read until the end.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

qsizetype mountIndexOfPath(const MountTable &mounts, const QString &path)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const QString &mp = mounts.at(i).mountPoint;
        // Length decides, so "/home" beats "/" for a path inside it; a relative path matches
        // nothing and gives -1.
        if (isPathAtOrBelow(path, mp) && (best < 0 || mp.size() > mounts.at(best).mountPoint.size()))
            best = i;
    }
    return best;
}

} // namespace kolvane
