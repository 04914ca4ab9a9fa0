/*
 * Provides a PulseAudio server to play through: the one that already answers, or else a child
 * process with a null sink, to which PULSE_SERVER is then pointed. A server started here ends with
 * the NullAudioSink, so the object has to outlive the playback that uses it.
 */
#include "nullaudiosink.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace kolvane::test {

namespace {

// With an empty name pactl looks for its default server.
bool serverAnswers(const QString &server)
{
    QStringList args;
    if (!server.isEmpty())
        args << QStringLiteral("--server=") + server;
    args << QStringLiteral("info");
    return runProgram(QStringLiteral("pactl"), args, 3000).exitCode == 0;
}

} // namespace

NullAudioSink::~NullAudioSink()
{
    // Null when an existing server is used, which is then left running. Otherwise the process gets
    // three seconds to end by itself before it is killed.
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool NullAudioSink::start(QString *why)
{
    if (!haveProgram(QStringLiteral("pactl")) || !haveProgram(QStringLiteral("pulseaudio"))) {
        *why = QStringLiteral("pulseaudio and pactl are not installed (scripts/deps.sh test installs them)");
        return false;
    }
    if (serverAnswers(qEnvironmentVariable("PULSE_SERVER")))
        return true;
    m_dir = std::make_unique<QTemporaryDir>();
    const QString socket = m_dir->filePath(QStringLiteral("native"));
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its state and cookie stay in the private folder.
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Without daemonizing, the server stays a direct child, so state() and terminate() act on it.
    // -n skips the default script, leaving just the two modules named here.
    m_process->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                      QStringLiteral("--log-target=stderr"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                      QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_process->waitForStarted(5000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    const QString server = QStringLiteral("unix:") + socket;
    QElapsedTimer clock;
    clock.start();
    // A started process does not listen on its socket at once, so it is asked about every 100 ms
    // for roughly ten seconds.
    while (clock.elapsed() < 10000) {
        if (m_process->state() != QProcess::Running) {
            *why = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(m_process->readAll());
            m_process.reset();
            return false;
        }
        if (serverAnswers(server)) {
            // Set only after an answer; audio opened later in this process finds the server
            // through it.
            qputenv("PULSE_SERVER", server.toLocal8Bit());
            return true;
        }
        QThread::msleep(100);
    }
    *why = QStringLiteral("pulseaudio did not answer: ") + QString::fromLocal8Bit(m_process->readAll());
    // The process is kept here, and the destructor stops it.
    return false;
}

} // namespace kolvane::test
