#pragma once
// A PulseAudio server of the test's own, in a temporary runtime folder and
// reached only through its Unix socket: a null sink (the speakers) and a sine
// source (the microphone, the default input). Qt Multimedia reaches it
// through PULSE_SERVER, which start() sets for this process, so it must run
// before anything in the process first asks Qt for a sound device.
//
//   PrivatePulseAudio pulse;
//   ASSERT_TRUE(pulse.start(523.0)) << pulse.log().toStdString();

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
    QString log() const;

    static constexpr const char* kSinkName = "casoru_null";
    static constexpr const char* kSourceName = "casoru_sine";

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString log_;
};

}  // namespace casoru::testing
