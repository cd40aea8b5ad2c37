#pragma once
// The neural speech runtime in a child process: a small Node program
// (neural_tts/neural_tts_runtime.js beside the application, with its pinned
// npm packages) that the first load starts and that answers one JSON line
// per request. The runtime's native code aborts its whole process on a file
// that is not a model, so it never runs inside the application; a process
// that dies, answers past the time limit or writes a line that is not JSON
// fails what waits on it, is ended, and the next load starts a new one. The
// voices it held are gone with it: their handles fail from then on.
//
// Samples come back through a file of the private audio folder, never
// through the pipe, and are read on a worker thread.
//
//   NodeNeuralTtsRuntime runtime;                          // nothing starts yet
//   const qint64 voice = co_await runtime.create(config);  // starts the child
//   const NeuralTtsAudio audio = co_await runtime.generate(voice, text);

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/core/open_work.h"
#include "app/voice_assist/neural_tts_runtime.h"

namespace casoru {

class NodeNeuralTtsRuntime final : public NeuralTtsRuntime, public OpenWork {
public:
    // A request that has no answer after this long ends the child.
    static constexpr qint64 kRequestTimeoutMs = 30000;
    // More samples than this (about half an hour at 48 kHz) is no utterance.
    static constexpr qint64 kMaxSamples = 48000LL * 60 * 30;

    // The program beside the application: node on the PATH running
    // <application folder>/neural_tts/neural_tts_runtime.js.
    NodeNeuralTtsRuntime();
    // Another program speaking the same lines (tests start stand-ins).
    NodeNeuralTtsRuntime(QString program, QStringList arguments);
    ~NodeNeuralTtsRuntime() override;

    QCoro::Task<qint64> create(NeuralTtsConfig config) override;
    QCoro::Task<NeuralTtsAudio> generate(qint64 instance, QString text, int speaker = 0, double speed = 1.0) override;
    QCoro::Task<> free(qint64 instance) override;
    int endOpenWork() override;

    // The running child's process id, 0 when none runs.
    qint64 processId() const;
    // How many children were started so far.
    int starts() const;
    void setRequestTimeoutMs(qint64 ms);

    static QString runtimeDir();

    struct Shared;

private:
    std::shared_ptr<Shared> s_;
};

}  // namespace casoru
