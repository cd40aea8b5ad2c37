// What the full mesh of a group video call costs each member, to confirm or
// move the member limit: for 3, 4 and 6 people (or the sizes given), as many
// engine hosts (the real call engine, one process each, on the real WebRTC
// stack over loopback with a 640 × 480 test pattern and a tone) join one room
// on the fake call hub over TLS. Once every member's connections are up and
// video flows, each host is measured for a while (10 s unless given): its
// CPU share (user + system time of its process over wall time), the bytes per
// second it sends to the others, and how many video encoders it runs. Run by
// hand; nothing is asserted.
//
//   build/bin/group_call_bench [seconds] [sizes...]      e.g. 10 3 4 6
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/engine_host_client.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"

namespace group_call_bench {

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

void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

// User plus system time of a process so far, in seconds; -1 when unreadable.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, in brackets.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

bool meshUp(EngineHost& h, int people)
{
    const Json s = h.state();
    const Json& g = s["group"];
    if (s["phase"] != "CallPhase.inCall" || g["participantCount"] != people)
        return false;
    for (const Json& m : g["members"])
        if (m["connected"] != true || m["videoFrames"].get<int>() < 5)
            return false;
    return true;
}

QString userName(int i)
{
    return QStringLiteral("G%1").arg(i);
}

}  // namespace group_call_bench

int main(int argc, char** argv)
{
    using namespace group_call_bench;
    PageBench bench(argc, argv, QStringLiteral("bench"));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::clamp(std::atoi(argv[i]), 2, 8));
    if (sizes.empty())
        sizes = {3, 4, 6};

    FakeBackend& backend = bench.backend();
    backend.setFallback([](const RecordedRequest&) { return FakeResponse::json(404, Json{{"success", false}}); });
    backend.route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
    FakeSignalRHub hub(backend, QStringLiteral("/CallHub"));
    // Tokens "tok-G<n>" name the users "G<n>".
    FakeCallHub router(hub, [](const FakeSignalRHub::Client& c) {
        return c.token.startsWith(QLatin1String("tok-")) ? c.token.mid(4) : QString();
    });

    std::printf("%7s %7s %9s %14s %9s\n", "people", "member", "CPU %", "uplink kB/s", "encoders");
    for (const int people : sizes) {
        std::vector<std::unique_ptr<EngineHost>> hosts;
        for (int i = 0; i < people; ++i) {
            auto h = std::make_unique<EngineHost>(EngineHost::Options{
                .apiBase = backend.baseUrl(), .virtualClock = false, .patternSize = QSize(640, 480)});
            if (!h->start()) {
                std::fprintf(stderr, "an engine host did not start:\n%s\n", qPrintable(h->output()));
                return 1;
            }
            h->signIn(userName(i), QStringLiteral("tok-") + userName(i), QStringLiteral("refresh-") + userName(i));
            if (h->command("initialize")["hubConnected"] != true) {
                std::fprintf(stderr, "a host did not reach the call hub\n");
                return 1;
            }
            hosts.push_back(std::move(h));
        }
        Json invitees = Json::array();
        for (int i = 1; i < people; ++i)
            invitees.push_back(userName(i).toStdString());
        hosts[0]->command("startGroupCall", Json{{"invitees", invitees}, {"video", true}});
        for (int i = 1; i < people; ++i) {
            EngineHost& h = *hosts[std::size_t(i)];
            if (!waitFor([&] { return h.phase() == "CallPhase.ringing"; }, 20000)) {
                std::fprintf(stderr, "%s never rang\n", qPrintable(userName(i)));
                return 1;
            }
            h.command("acceptGroupCall", Json{{"video", true}});
        }
        if (!waitFor(
                [&] {
                    return std::all_of(hosts.begin(), hosts.end(), [&](const auto& h) { return meshUp(*h, people); });
                },
                120000)) {
            std::fprintf(stderr, "%d people: the mesh did not come up within 120 s\n", people);
            return 1;
        }
        // Let the encoders settle on their rate before measuring.
        pump(3000);
        std::vector<double> cpu0, bytes0;
        for (const auto& h : hosts) {
            cpu0.push_back(cpuSeconds(h->processId()));
            bytes0.push_back(h->command("groupStats")["bytesSent"].get<double>());
        }
        QElapsedTimer wall;
        wall.start();
        pump(seconds * 1000);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const Json stats = hosts[i]->command("groupStats");
            const double cpu = (cpuSeconds(hosts[i]->processId()) - cpu0[i]) / elapsed * 100;
            const double kbps = (stats["bytesSent"].get<double>() - bytes0[i]) / elapsed / 1000;
            std::printf("%7d %7s %9.1f %14.1f %9d\n", people, qPrintable(userName(int(i))), cpu, kbps,
                        stats["videoEncoders"].get<int>());
        }
        std::fflush(stdout);
        for (const auto& h : hosts)
            h->command("quit");
        hosts.clear();
        pump(500);
    }
    return 0;
}
