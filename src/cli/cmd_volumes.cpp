// kolvane-cli volumes [--json]: the present volumes as the program sees them.
#include "clitable.h"
#include "commands.h"

#include "volumes/presentvolumes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kolvane::cli {

int runVolumes(CliContext &ctx)
{
    bool json = false;
    for (const QString &a : ctx.args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else {
            print(ctx.err, QStringLiteral("kolvane-cli volumes: unknown option \"%1\"\n"
                                          "Usage: kolvane-cli volumes [--json]\n")
                               .arg(a));
            return 2;
        }
    }

    const PresentVolumes drives = listPresentVolumes();
    if (json) {
        QJsonArray list;
        for (const PresentVolume &d : drives) {
            QJsonObject o;
            o.insert(QStringLiteral("mountPoint"), d.mountPoint);
            o.insert(QStringLiteral("identifier"), d.diskId);
            o.insert(QStringLiteral("label"), d.volume.label);
            o.insert(QStringLiteral("type"), driveTypeText(d.volume.typeCode));
            o.insert(QStringLiteral("typeCode"), d.volume.typeCode);
            o.insert(QStringLiteral("filesystem"), d.volume.fsType);
            o.insert(QStringLiteral("source"), d.volume.source);
            o.insert(QStringLiteral("root"), d.volume.root);
            o.insert(QStringLiteral("sharePrefix"), d.volume.sharePrefix);
            o.insert(QStringLiteral("identitySource"), d.volume.identitySource);
            list.append(o);
        }
        print(ctx.out, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
        return 0;
    }

    const QStringList headers{QStringLiteral("MOUNT POINT"), QStringLiteral("IDENTIFIER"), QStringLiteral("LABEL"),
                              QStringLiteral("TYPE"), QStringLiteral("FILESYSTEM")};
    QList<QStringList> rows;
    for (const PresentVolume &d : drives)
        rows.append({d.mountPoint, d.diskId, d.volume.label, driveTypeText(d.volume.typeCode), d.volume.fsType});
    printTable(ctx.out, headers, rows);
    if (rows.isEmpty())
        print(ctx.out, QStringLiteral("(no volumes with an identifier)\n"));
    return 0;
}

} // namespace kolvane::cli
