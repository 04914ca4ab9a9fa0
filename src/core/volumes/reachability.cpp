/*
 * Decides which network computers are at hand, by reading their mounted shares or by asking them
 * over the network. Calls that may block without limit, the name lookup and the folder read, run
 * on detached threads that share a heap-allocated state with the waiting caller.
 * isComputerReachable looks up the name, sends an ICMP echo and turns to TCP only where ICMP is
 * not permitted. findReachableComputers accepts computers with a readable share first and passes
 * just the remaining identifiers to the ping function.
 */
#include "volumes/reachability.h"

#include <QDeadlineTimer>

#include <dirent.h>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kolvane {

namespace {

// Strips slashes of both kinds, however many lead, so "//NAS" becomes "NAS"; a text of slashes
// alone becomes empty.
QString bareName(const QString &computer)
{
    QString name = computer;
    while (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    return name;
}

// Looks the name up on a thread of its own, so that a lookup that hangs cannot outlast the
// time-out; the thread finishes on its own later.
bool lookUp(const QString &name, int timeoutMs, sockaddr_in &address)
{
    // Owned jointly by the caller and the thread. After a time-out the caller has returned while
    // the thread still writes here, so neither may keep this state on its stack.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        sockaddr_in address{};
    };
    auto shared = std::make_shared<Shared>();
    const QByteArray host = name.toUtf8();
    std::thread([shared, host] {
        addrinfo hints{};
        // Restricting the lookup to IPv4 is what makes the copy into a sockaddr_in below valid; a
        // name with only IPv6 addresses is not found.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *result = nullptr;
        const bool ok = getaddrinfo(host.constData(), nullptr, &hints, &result) == 0 && result;
        // Taken only after the lookup has ended. The waiting caller needs this mutex to return
        // from its wait, so holding it during getaddrinfo would defeat the time-out.
        std::lock_guard lock(shared->mutex);
        if (ok)
            std::memcpy(&shared->address, result->ai_addr, sizeof(sockaddr_in));
        if (result)
            freeaddrinfo(result);
        shared->ok = ok;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers both a wake-up without cause and a thread that finished before the wait
    // began.
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->finished; }))
        return false;
    address = shared->address;
    return shared->ok;
}

bool icmpEcho(const sockaddr_in &address, const QDeadlineTimer &deadline, bool &unsupported)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        unsupported = true;
        return false;
    }
    // Identifier and checksum stay zero because the kernel fills them in for ICMP datagram
    // sockets.
    icmphdr request{};
    request.type = ICMP_ECHO;
    request.un.echo.sequence = htons(1);
    bool answered = false;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address) >= 0) {
        // A datagram that is not an echo reply does not end the wait; the loop goes on with the
        // time that is left.
        while (!answered && !deadline.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            unsigned char reply[1500];
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            answered = n >= ssize_t(sizeof(icmphdr))
                       && reinterpret_cast<const icmphdr *>(reply)->type == ICMP_ECHOREPLY;
        }
    } else {
        // Only a refused permission sends the caller on to TCP. Other send errors, such as an
        // unreachable network, count as no answer.
        unsupported = errno == EPERM || errno == EACCES;
    }
    close(fd);
    return answered;
}

// Takes the address by value because it sets the port for each attempt. Both connections run at
// once under the one deadline.
bool tcpAnswers(sockaddr_in address, const QDeadlineTimer &deadline)
{
    int fds[2] = {-1, -1};
    const unsigned short ports[2] = {445, 2049};
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fds[i] < 0)
            continue;
        address.sin_port = htons(ports[i]);
        // A refusal comes from the computer itself and so proves it is there. A connection still
        // in progress stays open for the poll below.
        if (connect(fds[i], reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            || errno == ECONNREFUSED) {
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
            return true;
        }
    }
    bool reachable = false;
    while (!reachable && !deadline.hasExpired()) {
        // poll skips entries with a negative descriptor, so a socket that failed or was closed
        // needs no special case.
        pollfd p[2] = {{fds[0], POLLOUT, 0}, {fds[1], POLLOUT, 0}};
        if (poll(p, 2, int(deadline.remainingTime())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            int error = 0;
            socklen_t len = sizeof error;
            // Writability only says that the attempt has ended; SO_ERROR tells how. An error such
            // as EHOSTUNREACH does not count as reachable.
            getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &error, &len);
            if (error == 0 || error == ECONNREFUSED)
                reachable = true;
            close(fds[i]);
            // Marks the socket as closed, so that neither the next poll nor the final loop uses
            // its number again.
            fds[i] = -1;
        }
        // With both attempts over, another poll would merely sleep until the deadline.
        if (fds[0] < 0 && fds[1] < 0)
            break;
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    return reachable;
}

} // namespace

bool isComputerReachable(const QString &computer, int timeoutMs)
{
    const QString name = bareName(computer);
    if (name.isEmpty() || timeoutMs <= 0)
        return false;
    // Started before the lookup, so all steps share one budget: a lookup of 300 ms out of 1000
    // leaves 700 for the echo.
    QDeadlineTimer deadline(timeoutMs);
    sockaddr_in address{};
    if (!lookUp(name, timeoutMs, address) || deadline.hasExpired())
        return false;
    bool unsupported = false;
    if (icmpEcho(address, deadline, unsupported))
        return true;
    // Where ICMP works, silence is final and no TCP attempt follows.
    return unsupported && tcpAnswers(address, deadline);
}

QString computerOfNetworkId(const QString &id)
{
    QString name = bareName(id);
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        name.truncate(slash);
    return name;
}

QStringList reachableComputersOf(const QStringList &networkIds, int timeoutMs, bool (*check)(const QString &, int))
{
    QStringList reachable;
    QStringList tried;
    for (const QString &id : networkIds) {
        const QString name = computerOfNetworkId(id);
        // This comparison is case-sensitive and the one below is not: "//NAS" and "//nas" are both
        // checked, but only the first that answers is listed.
        if (name.isEmpty() || tried.contains(name))
            continue;
        tried.append(name);
        // The checks run one after another, each with the full time-out, so the total can reach
        // the number of names times timeoutMs.
        if (check(name, timeoutMs) && !reachable.contains(name, Qt::CaseInsensitive))
            reachable.append(name);
    }
    return reachable;
}

bool isShareReadable(const QString &mountPoint, int timeoutMs)
{
    if (mountPoint.isEmpty() || timeoutMs <= 0)
        return false;
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool readable = false;
    };
    auto shared = std::make_shared<Shared>();
    const QByteArray path = mountPoint.toLocal8Bit();
    std::thread([shared, path] {
        bool readable = false;
        if (DIR *dir = opendir(path.constData())) {
            errno = 0;
            // readdir returns null both at the end of a folder and on failure; errno, cleared
            // beforehand, tells them apart. An empty folder thus counts as readable.
            readable = readdir(dir) != nullptr || errno == 0;
            closedir(dir);
        }
        // Locked only once the read is over, so that a hanging read cannot keep the caller waiting
        // for the mutex.
        std::lock_guard lock(shared->mutex);
        shared->readable = readable;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->finished; }))
        return false;
    return shared->readable;
}

QStringList computersWithReadableShares(const MountedVolumes &volumes, int timeoutMs,
                                        bool (*readable)(const QString &, int))
{
    QStringList computers;
    for (const MountedVolume &v : volumes) {
        if (v.sharePrefix.isEmpty())
            continue;
        const QString computer = computerOfNetworkId(v.sharePrefix);
        if (computer.isEmpty() || computers.contains(computer, Qt::CaseInsensitive))
            continue;
        // A computer is noted only on success, so a further share of the same computer still gets
        // its try.
        if (readable(v.mountPoint, timeoutMs))
            computers.append(computer);
    }
    return computers;
}

QStringList findReachableComputers(const QStringList &networkIds, const MountedVolumes &volumes, int timeoutMs,
                                   const std::function<QStringList(const QStringList &ids, int timeoutMs)> &ping)
{
    QStringList reachable = computersWithReadableShares(volumes, timeoutMs);
    QStringList toPing;
    for (const QString &id : networkIds) {
        if (!reachable.contains(computerOfNetworkId(id), Qt::CaseInsensitive))
            toPing.append(id);
    }
    if (toPing.isEmpty() || !ping)
        return reachable;
    for (const QString &found : ping(toPing, timeoutMs)) {
        // The ping function may return names with or without the leading slashes; both forms are
        // reduced to the bare name.
        const QString name = computerOfNetworkId(found);
        if (!name.isEmpty() && !reachable.contains(name, Qt::CaseInsensitive))
            reachable.append(name);
    }
    return reachable;
}

} // namespace kolvane
