#pragma once

#include "archive/mountedvolume.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kolvane {

// Whether a computer answers within the time-out (the whole check: name lookup included).
// An ICMP echo through an unprivileged ICMP datagram socket where the system allows it;
// otherwise a TCP connection attempt to port 445 (SMB) and 2049 (NFS), where an answer or a
// refusal both mean "reachable". The name may carry leading "//".
bool isComputerReachable(const QString &computer, int timeoutMs);

// The computers of the given network identifiers ("//SERVER") that answer, in the order given,
// without the leading "//"; each distinct spelling is checked, a name is listed once whatever its case.
QStringList reachableComputersOf(const QStringList &networkIds, int timeoutMs,
                                 bool (*check)(const QString &, int) = isComputerReachable);

// The computer of a network identifier or share ("//SERVER", "//SERVER/share/dir"): "SERVER";
// empty when the text names no computer.
QString computerOfNetworkId(const QString &id);

// Whether the folder of a mounted share can be listed within the time-out. A mount whose server
// has gone can hold a read for long, so the read runs on a thread of its own that is left to
// finish later.
bool isShareReadable(const QString &mountPoint, int timeoutMs);

// The computers of the mounted network shares among `volumes` whose folder can be read, each
// listed once whatever its case, in the order of the volumes: their files are at hand, so they
// count as reachable whether or not they answer a ping.
QStringList computersWithReadableShares(const MountedVolumes &volumes, int timeoutMs,
                                        bool (*readable)(const QString &, int) = isShareReadable);

// The reachable computers of the given network identifiers and mounted shares: those with a
// readable share without a ping, then those of the other identifiers that `ping` finds (given
// them and the time-out; unset: no ping). Names without the leading "//", each once.
QStringList findReachableComputers(const QStringList &networkIds, const MountedVolumes &volumes, int timeoutMs,
                                   const std::function<QStringList(const QStringList &ids, int timeoutMs)> &ping);

} // namespace kolvane
