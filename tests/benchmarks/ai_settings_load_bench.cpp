// Times the AI settings screen's load against the loopback backend with
// every route delayed D: (a) from opening to the form, against D (one
// batch) and 7·D (one request after another), with the peak number of
// requests the backend held at once and when the cards around the form
// (credits, packs, usage, voices) were first asked for, relative to the
// form; (b) the same with the host list slowed to 20 s, the worst case a
// user waits. Offscreen; medians are printed, nothing is asserted.
//
//   build/bin/ai_settings_load_bench [runs]     (default 5)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;
using casoru::testing::FakeResponse;
using casoru::testing::PageBench;
using casoru::testing::RecordedRequest;
using Json = nlohmann::ordered_json;

const char* const kLoadPaths[] = {"/AiProvider/catalog", "/AiProvider/config", "/AiProvider/hf-token",
                                  "/AiProvider/hosts",   "/AiProvider/shared", "/AiProvider/shares/mine",
                                  "/AiProvider/voice"};
const char* const kAfterPaths[] = {"/AiProvider/credits", "/AiProvider/credits/packs", "/AiProvider/byo-usage",
                                   "/AiProvider/voices"};

void routeAll(PageBench& bench, int delayMs, int hostsDelayMs)
{
    const auto delayed = [](const Json& data, int ms) {
        FakeResponse r = FakeResponse::envelope(data);
        r.delayMs = ms;
        return r;
    };
    auto& b = bench.backend();
    b.route("GET", "/AiProvider/catalog",
            delayed(Json::array({Json{{"id", "casoru"}, {"displayName", "CaSORU AI"}, {"managed", true}},
                                 Json{{"id", "openai"}, {"displayName", "OpenAI"}}}),
                    delayMs));
    b.route("GET", "/AiProvider/config", delayed(Json{{"provider", "openai"}, {"model", "gpt-4o"}}, delayMs));
    b.route("GET", "/AiProvider/hf-token",
            delayed(Json{{"hasUserToken", false}, {"source", "default"}, {"token", "hf_bench"}}, delayMs));
    b.route("GET", "/AiProvider/hosts",
            delayed(Json::array({Json{{"deviceId", "h1"},
                                      {"name", "Desk"},
                                      {"backends", {Json{{"id", "edge-tts"}, {"kind", "tts"}}}}}}),
                    hostsDelayMs));
    b.route("GET", "/AiProvider/shared", delayed(Json::array(), delayMs));
    b.route("GET", "/AiProvider/shares/mine", delayed(Json::array(), delayMs));
    b.route("GET", "/AiProvider/voice", delayed(Json{{"ttsProvider", "local"}, {"ttsHostDeviceId", "h1"}}, delayMs));
    for (const char* p : kAfterPaths)
        b.route("GET", p, delayed(Json::object(), delayMs));
}

template <typename Pred>
bool spinUntil(Pred pred, qint64 limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Run {
    double formMs = 0;
    int peakHeld = 0;
    double firstAfterMs = -1;  // the first card request, after the form
};

Run runOnce(PageBench& bench, int delayMs, int hostsDelayMs)
{
    bench.backend().clearRequests();
    std::map<QString, qint64> arrivals;
    QElapsedTimer t;
    std::vector<std::pair<qint64, qint64>> held;  // [arrival, answer) of each load request
    QMetaObject::Connection c = QObject::connect(&bench.backend(), &casoru::testing::FakeBackend::requestReceived,
                                                 [&](const RecordedRequest& r) {
                                                     arrivals.try_emplace(r.path, t.elapsed());
                                                     const qint64 d =
                                                         r.path == QLatin1String("/AiProvider/hosts") ? hostsDelayMs
                                                                                                       : delayMs;
                                                     held.emplace_back(t.elapsed(), t.elapsed() + d);
                                                 });
    Run run;
    {
        AiProviderScreenState s;
        t.start();
        s.reload();
        spinUntil([&] { return !s.loading(); }, 60000);
        run.formMs = t.nsecsElapsed() / 1e6;
        spinUntil([&] { return arrivals.size() == std::size(kLoadPaths) + std::size(kAfterPaths); }, 5000);
        for (const char* p : kAfterPaths) {
            const auto at = arrivals.find(QString::fromLatin1(p));
            if (at != arrivals.end() && (run.firstAfterMs < 0 || at->second - run.formMs < run.firstAfterMs))
                run.firstAfterMs = at->second - run.formMs;
        }
        spinUntil([&] { return false; }, delayMs + 50);
    }
    QObject::disconnect(c);
    for (const auto& [from, to] : held) {
        int overlap = 0;
        for (const auto& [f2, t2] : held)
            overlap += f2 <= from && from < t2 ? 1 : 0;
        run.peakHeld = std::max(run.peakHeld, overlap);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    PageBench bench(argc, argv, QStringLiteral("bench-owner"));
    const int runs = bench.runs(5);
    for (const auto& [delay, hostsDelay, label] :
         {std::tuple{300, 300, "every route 300 ms"}, std::tuple{300, 20000, "every route 300 ms, hosts 20 s"}}) {
        routeAll(bench, delay, hostsDelay);
        std::vector<double> form, after;
        int peak = 0;
        const int n = hostsDelay > 5000 ? 1 : runs;
        for (int r = 0; r < n; ++r) {
            const Run one = runOnce(bench, delay, hostsDelay);
            form.push_back(one.formMs);
            after.push_back(one.firstAfterMs);
            peak = std::max(peak, one.peakHeld);
        }
        std::printf("%s: open to form median %.0f ms (one batch %d ms, one by one %d ms); "
                    "peak requests held at once %d; first card request %.1f ms after the form\n",
                    label, PageBench::median(form), std::max(delay, hostsDelay), 7 * delay, peak,
                    PageBench::median(after));
    }
    return 0;
}
