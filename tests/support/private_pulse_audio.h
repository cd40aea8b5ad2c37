#pragma once
// A PulseAudio server of the test's own, in a temporary runtime folder and
// reached only through its Unix socket: a null sink (the speakers) and a sine
// source (the microphone, the default input). Qt Multimedia reaches it
// through PULSE_SERVER=address(), set before anything in the process first
// asks Qt for a sound device (Qt keeps its first answer): give it to a child
// process.
//
//   PrivatePulseAudio pulse;
//   ASSERT_TRUE(pulse.start(523.0)) << pulse.log().toStdString();
//   runSelf("Sound_Child.*", env, {{"PULSE_SERVER", pulse.address()}});

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace casoru::testing {

class PrivatePulseAudio {
public:
    PrivatePulseAudio() = default;
    ~PrivatePulseAudio();
    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // Starts the server with a sine microphone of sineHz; false (see log())
    // when it does not come up.
    bool start(double sineHz);
    QString socketPath() const;
    // The server's address for PULSE_SERVER.
    QString address() const;
    QString log() const;

    static constexpr const char* kSinkName = "casoru_null";
    static constexpr const char* kSourceName = "casoru_sine";

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString log_;
};

}  // namespace casoru::testing
