#pragma once

#include <QString>
#include <QStringList>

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

} // namespace kolvane
