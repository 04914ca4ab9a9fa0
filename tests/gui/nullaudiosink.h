#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kolvane::test {

// A sound server for the player tests: the machine's own when one answers, otherwise a private
// PulseAudio with a null sink (nothing is heard), started here and ended with this object.
// PULSE_SERVER is set for the process, so call start() before anything opens an audio device.
class NullAudioSink
{
public:
    NullAudioSink() = default;
    ~NullAudioSink();
    NullAudioSink(const NullAudioSink &) = delete;
    NullAudioSink &operator=(const NullAudioSink &) = delete;

    // True when a server answers; otherwise false with the reason.
    bool start(QString *why);
    // Whether the server is the one started here.
    bool ownServer() const { return m_process != nullptr; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
};

} // namespace kolvane::test
