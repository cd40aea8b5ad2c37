// The short-command matchers on the UI thread before every typed AI turn:
// p50 and p99 of one call of matchVoiceCommand and of matchDeviceCommand
// over English, Persian and mixed texts and one of 500 characters, with the
// patterns compiled once for the process against built afresh for every
// call. No window. Nothing is asserted.
//
//   build/bin/voice_command_bench [rounds]     (default 200)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/features/ai_actions/domain/voice_command_matcher.h"

namespace {

// Both figures are in microseconds per call.
struct VoiceBenchFigures {
    double p50 = 0;
    double p99 = 0;
};

// Times each call on its own and pools the samples of all texts before sorting, so one slow text
// in a set can decide its p99 alone. Rounds and texts must both be at least 1, because the
// percentiles index into the samples. Each sample includes the small cost of calling through
// std::function.
VoiceBenchFigures voiceBenchTime(int rounds, const QStringList& texts, const std::function<void(const QString&)>& f)
{
    std::vector<double> us;
    us.reserve(size_t(rounds) * size_t(texts.size()));
    for (int r = 0; r < rounds; ++r) {
        for (const QString& t : texts) {
            QElapsedTimer timer;
            timer.start();
            f(t);
            us.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
    }
    std::sort(us.begin(), us.end());
    // Five texts over 200 rounds give 1000 sorted samples: p50 is the one at index 500 and p99 the
    // one at index 990. A single sample gives index 0 for both.
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 and is lifted to 1, so there is at least one sample per
    // text.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QString longText;
    // The phrase has 65 characters, so the loop stops after eight copies, at 520, and truncate
    // cuts that to exactly 500.
    while (longText.size() < 500)
        longText += QStringLiteral("could you please tell me what the weather is like today and then ");
    longText.truncate(500);
    const QStringList english{QStringLiteral("Turn OFF notifications!"), QStringLiteral("go back to devices"),
                              QStringLiteral("video call with john"), QStringLiteral("what is the capital of France?"),
                              QStringLiteral("turn everything off")};
    const QStringList persian{QStringLiteral("به علی زنگ بزن"), QStringLiteral("تاریخچه را خاموش کن"),
                              QStringLiteral("امروز هوا چطوره؟"), QStringLiteral("نور روز")};
    const QStringList mixed{QStringLiteral("lampe روشن کن"), QStringLiteral("call مریم video"),
                            QStringLiteral("dark mode لطفا")};
    // Used only for the number of texts in the heading, 5 + 4 + 3 + 1 = 13. The loop below times
    // the four sets separately.
    const QStringList all = english + persian + mixed + QStringList{longText};

    std::printf("%d rounds over %lld texts (one of %lld characters); microseconds per call\n", rounds,
                static_cast<long long>(all.size()), static_cast<long long>(longText.size()));
    struct Set {
        const char* name;
        QStringList texts;
    };
    for (const Set& set : {Set{"english", english}, Set{"persian", persian}, Set{"mixed", mixed},
                           Set{"500 characters", QStringList{longText}}}) {
        const auto once =
            voiceBenchTime(rounds, set.texts, [](const QString& t) { (void)casoru::matchVoiceCommand(t); });
        // buildPatterns() runs inside the lambda, so the building falls within the timed span. The
        // gap between this and the figure before it is what compiling once saves on each call.
        const auto fresh = voiceBenchTime(rounds, set.texts, [](const QString& t) {
            (void)casoru::voicematch::matchVoiceCommand(*casoru::voicematch::buildPatterns(), t);
        });
        const auto deviceOnce =
            voiceBenchTime(rounds, set.texts, [](const QString& t) { (void)casoru::matchDeviceCommand(t); });
        // Makes the same buildPatterns() call as the voice case, so both per-call figures carry
        // the same building work and differ only in the matching.
        const auto deviceFresh = voiceBenchTime(rounds, set.texts, [](const QString& t) {
            (void)casoru::voicematch::matchDeviceCommand(*casoru::voicematch::buildPatterns(), t);
        });
        std::printf("%-15s voice: compiled once p50 %8.1f p99 %8.1f | built per call p50 %8.1f p99 %8.1f\n", set.name,
                    once.p50, once.p99, fresh.p50, fresh.p99);
        // The empty name is still padded to 15 characters, which keeps the device figures in line
        // under the voice figures.
        std::printf("%-15s device: compiled once p50 %8.1f p99 %8.1f | built per call p50 %8.1f p99 %8.1f\n", "",
                    deviceOnce.p50, deviceOnce.p99, deviceFresh.p50, deviceFresh.p99);
    }
    return 0;
}
