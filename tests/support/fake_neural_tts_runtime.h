#pragma once
// A neural speech runtime that makes a tone instead of speech (no voice
// model can be had on this machine) and keeps a record of what it was
// asked, for tests of the neural voices around the runtime.
//
//   FakeNeuralTtsRuntime& runtime = FakeNeuralTtsRuntime::install();   // before the voices are made
//   ... speak ...
//   EXPECT_EQ(runtime.creates, 1);

#include <QList>
#include <QString>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/voice_assist/neural_tts_runtime.h"

namespace casoru::testing {

class FakeNeuralTtsRuntime final : public NeuralTtsRuntime {
public:
    static FakeNeuralTtsRuntime& install()
    {
        auto runtime = std::make_unique<FakeNeuralTtsRuntime>();
        FakeNeuralTtsRuntime& raw = *runtime;
        ServiceRegistry::current().provide<NeuralTtsRuntime>(std::move(runtime));
        return raw;
    }

    QCoro::Task<qint64> create(NeuralTtsConfig config) override
    {
        ++creates;
        configs << config;
        if (failCreate)
            throw std::runtime_error("the model cannot be loaded");
        const qint64 id = next_++;
        live.insert(id);
        co_return id;
    }

    QCoro::Task<NeuralTtsAudio> generate(qint64 instance, QString text, int speaker, double speed) override
    {
        if (!live.count(instance))
            throw std::runtime_error("no such voice");
        ++generates;
        texts << text;
        speakers << speaker;
        speeds << speed;
        // 20 ms of a 440 Hz tone a character.
        NeuralTtsAudio audio;
        audio.sampleRate = sampleRate;
        const int count = int(text.size()) * sampleRate / 50;
        audio.samples.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            audio.samples[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * i / sampleRate));
        co_return audio;
    }

    QCoro::Task<> free(qint64 instance) override
    {
        if (failFree)
            throw std::runtime_error("the voice cannot be freed");
        if (live.erase(instance))
            ++frees;
        co_return;
    }

    int creates = 0;
    int generates = 0;
    int frees = 0;
    bool failCreate = false;
    bool failFree = false;
    int sampleRate = 16000;
    std::set<qint64> live;
    QList<NeuralTtsConfig> configs;
    QStringList texts;
    QList<int> speakers;
    QList<double> speeds;

private:
    qint64 next_ = 1;
};

}  // namespace casoru::testing
