#pragma once
// An event-loop latency probe that also says what held the loop. A timer on
// the UI thread beats every millisecond; a watcher thread that sees no beat
// for a few milliseconds samples the UI thread's stack (a signal to it, whose
// handler takes its return addresses) every two milliseconds until the beat
// comes back. A stall is then judged by what ran in it, not by its length
// alone: start-up holds the loop for many reasons a test does not look at.
//
//   UiStallProbe probe;                              // on the UI thread
//   ... what the test watches ...
//   probe.stop();
//   EXPECT_LT(probe.longestHeldBy({"casoru::MqttClient"}).ms, 50.0) << probe.describe(...);
//
// One probe at a time. Symbols come from the sanitizers' symbolizer (the
// test build), else from the dynamic symbol tables.

#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace casoru::testing {

class UiStallProbe {
public:
    // Sampling starts once the loop is late by sampleAfterMs.
    explicit UiStallProbe(int sampleAfterMs = 4);
    ~UiStallProbe();
    UiStallProbe(const UiStallProbe&) = delete;
    UiStallProbe& operator=(const UiStallProbe&) = delete;

    // Ends the watching and names the sampled frames; further calls do nothing.
    void stop();

    struct Held {
        double ms = 0;          // the time the loop was held by the named code, within one stall
        double stallMs = 0;     // that stall's whole length
        QStringList stack;      // one sample of it, innermost frame first
    };
    // The longest time, within one stall, that samples show a frame whose
    // name contains any of the names (a sample stands for the interval).
    Held longestHeldBy(const QStringList& names) const;
    // The longest stall, whoever held it.
    double longestStallMs() const;
    int stalls() const;

    static QString describe(const Held& held);

private:
    struct Sample {
        std::vector<void*> frames;
        QStringList names;
    };
    struct Stall {
        std::int64_t startNs = 0;
        std::int64_t endNs = 0;
        std::vector<Sample> samples;
    };
    void watch();

    QTimer beat_;
    std::atomic<std::int64_t> lastBeatNs_{0};
    std::atomic<bool> stopping_{false};
    int sampleAfterMs_;
    std::mutex lock_;
    std::vector<Stall> stalls_;  // guarded by lock_ while watching
    std::thread watcher_;
    bool stopped_ = false;
};

}  // namespace casoru::testing
