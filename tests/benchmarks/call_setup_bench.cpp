// What setting up a one-to-one video call costs: two engine hosts (the real
// call engine, each in a process of its own, on the real WebRTC stack over
// loopback with the test pattern and tone) and the fake call hub over TLS.
// Each of the calls (20 unless given) goes from A's startCall to B ringing,
// B's accept, both sides in the call, and the first remote video frame on
// each side; then A hangs up and both come back to idle. Prints each call
// and the median and p95 of every step, in milliseconds from startCall. Run
// by hand; nothing is asserted.
//
//   build/bin/call_setup_bench [calls]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/engine_host_client.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"

namespace call_setup_bench {

using namespace casoru;
using namespace casoru::testing;
using Json = nlohmann::ordered_json;

bool waitFor(const std::function<bool()>& pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto at = std::size_t(std::ceil(share * double(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

struct Steps {
    double ringing = -1;
    double inCall = -1;
    double firstFrameA = -1;
    double firstFrameB = -1;
};

bool inCall(EngineHost& h)
{
    const Json s = h.state();
    return s["phase"] == "CallPhase.inCall" && s["status"] == "Connected";
}

int frames(EngineHost& h)
{
    return h.state()["remoteVideoFrames"].get<int>();
}

}  // namespace call_setup_bench

int main(int argc, char** argv)
{
    using namespace call_setup_bench;
    PageBench bench(argc, argv, QStringLiteral("bench"));
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    FakeBackend& backend = bench.backend();
    // Requests the bench does not answer fail at once rather than hang.
    backend.setFallback([](const RecordedRequest&) { return FakeResponse::json(404, Json{{"success", false}}); });
    backend.route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
    FakeSignalRHub hub(backend, QStringLiteral("/CallHub"));
    FakeCallHub router(hub, [](const FakeSignalRHub::Client& c) {
        if (c.token == QLatin1String("tok-a"))
            return QStringLiteral("UA");
        if (c.token == QLatin1String("tok-b"))
            return QStringLiteral("UB");
        return QString();
    });

    EngineHost a({.apiBase = backend.baseUrl(), .virtualClock = false});
    EngineHost b({.apiBase = backend.baseUrl(), .virtualClock = false});
    if (!a.start() || !b.start()) {
        std::fprintf(stderr, "an engine host did not start:\n%s\n%s\n", qPrintable(a.output()), qPrintable(b.output()));
        return 1;
    }
    a.signIn(QStringLiteral("UA"), QStringLiteral("tok-a"), QStringLiteral("refresh-a"));
    b.signIn(QStringLiteral("UB"), QStringLiteral("tok-b"), QStringLiteral("refresh-b"));
    if (a.command("initialize")["hubConnected"] != true || b.command("initialize")["hubConnected"] != true) {
        std::fprintf(stderr, "a host did not reach the call hub\n");
        return 1;
    }

    std::vector<Steps> runs;
    std::printf("%5s %10s %10s %14s %14s\n", "call", "ringing", "in call", "A first frame", "B first frame");
    for (int i = 0; i < calls; ++i) {
        Steps s;
        // The hosts count the far side's frames over their whole run.
        const int framesBeforeA = frames(a);
        const int framesBeforeB = frames(b);
        QElapsedTimer t;
        t.start();
        a.command("startCall", Json{{"peerId", "UB"}, {"video", true}});
        if (!waitFor([&] { return b.phase() == "CallPhase.ringing"; }, 20000)) {
            std::fprintf(stderr, "call %d: B never rang\n%s\n", i + 1, qPrintable(b.output()));
            return 1;
        }
        s.ringing = double(t.nsecsElapsed()) / 1e6;
        b.command("acceptCall", Json{{"video", true}});
        if (!waitFor([&] { return inCall(a) && inCall(b); }, 60000)) {
            std::fprintf(stderr, "call %d: not connected within 60 s\n", i + 1);
            return 1;
        }
        s.inCall = double(t.nsecsElapsed()) / 1e6;
        waitFor(
            [&] {
                if (s.firstFrameA < 0 && frames(a) > framesBeforeA)
                    s.firstFrameA = double(t.nsecsElapsed()) / 1e6;
                if (s.firstFrameB < 0 && frames(b) > framesBeforeB)
                    s.firstFrameB = double(t.nsecsElapsed()) / 1e6;
                return s.firstFrameA >= 0 && s.firstFrameB >= 0;
            },
            30000);
        std::printf("%5d %10.1f %10.1f %14.1f %14.1f\n", i + 1, s.ringing, s.inCall, s.firstFrameA, s.firstFrameB);
        std::fflush(stdout);
        runs.push_back(s);
        a.command("endCall");
        if (!waitFor([&] { return a.phase() == "CallPhase.idle" && b.phase() == "CallPhase.idle"; }, 20000)) {
            std::fprintf(stderr, "call %d: the hang-up did not end both sides\n", i + 1);
            return 1;
        }
    }

    const auto column = [&](double Steps::*field) {
        std::vector<double> v;
        for (const Steps& s : runs)
            if (s.*field >= 0)
                v.push_back(s.*field);
        return v;
    };
    std::printf("%d calls, ms from startCall:\n", calls);
    for (const auto& [name, field] :
         {std::pair{"B ringing", &Steps::ringing}, std::pair{"both in call", &Steps::inCall},
          std::pair{"A's first remote frame", &Steps::firstFrameA},
          std::pair{"B's first remote frame", &Steps::firstFrameB}}) {
        const std::vector<double> v = column(field);
        std::printf("  %-24s median %8.1f   p95 %8.1f   (%zu of %d)\n", name, PageBench::median(v), percentile(v, 0.95),
                    v.size(), calls);
    }
    a.command("quit");
    b.command("quit");
    return 0;
}
