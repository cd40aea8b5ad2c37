#pragma once
// The on-device neural speech runtime as the neural voices use it: make an
// instance of a voice from its configuration, generate samples of a text
// with it, free it. The application's runtime (NodeNeuralTtsRuntime) runs in
// a child process; tests give a runtime of their own through the registry.
//
//   NeuralTtsRuntime& runtime = ServiceRegistry::current().get<NeuralTtsRuntime>();
//   const qint64 voice = co_await runtime.create(config);                 // throws
//   const NeuralTtsAudio audio = co_await runtime.generate(voice, text);  // throws
//   co_await runtime.free(voice);                                         // never throws

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace casoru {

// A VITS voice; every other model family is left empty.
struct NeuralTtsConfig {
    QString model;
    QString lexicon;
    QString tokens;
    QString dataDir;  // the voice's "espeak-ng-data", or empty
    double noiseScale = 0.667;
    double noiseScaleW = 0.8;
    double lengthScale = 1.0;
    int numThreads = 2;
    bool debug = false;
    QString provider = QStringLiteral("cpu");
    QString ruleFsts;
    QString ruleFars;
    int maxNumSentences = 2;
    double silenceScale = 0.2;

    // The configuration of the voice whose files these are.
    static NeuralTtsConfig forVoice(const QString& model, const QString& tokens, const QString& dataDir)
    {
        NeuralTtsConfig c;
        c.model = model;
        c.tokens = tokens;
        c.dataDir = dataDir;
        return c;
    }
};

struct NeuralTtsAudio {
    std::vector<float> samples;  // mono, nominally -1..1
    int sampleRate = 0;
};

class NeuralTtsRuntime {
public:
    virtual ~NeuralTtsRuntime() = default;
    // Answers the new instance's handle; throws std::runtime_error when the
    // voice cannot be loaded.
    virtual QCoro::Task<qint64> create(NeuralTtsConfig config) = 0;
    // Throws std::runtime_error when the instance is gone or generation fails.
    virtual QCoro::Task<NeuralTtsAudio> generate(qint64 instance, QString text, int speaker = 0,
                                                 double speed = 1.0) = 0;
    // Never throws; an unknown handle is ignored.
    virtual QCoro::Task<> free(qint64 instance) = 0;
};

}  // namespace casoru
