// What the AI host's chat jobs cost, with hosting on against the fake hub
// (TLS on loopback) and loopback engines:
//  - a streamed piece from the engine's write to the hub's ResultChunk, one
//    piece in flight at a time (p50, p99 over N pieces);
//  - N pieces written at once, until the ChatComplete (pieces a second);
//  - 20 whole turns side by side, each engine answer 200..1000 ms late,
//    against the slowest one alone;
//  - 100 command-line agent runs cancelled while they run: how long until
//    each process is gone (reaped), and the zombies left.
// Run by hand; nothing is asserted.
//
//   build/bin/host_jobs_bench [pieces, default 10000]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"
#include "tests/support/test_paths.h"

namespace host_jobs_bench {

using namespace casoru;
using namespace casoru::testing;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Frames a piece as one HTTP chunk: its byte count in hex, then the bytes. The 14 bytes of the
// [DONE] event go out under the length "e".
QByteArray chunked(const QByteArray& piece)
{
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}

// The blank line ends the event, so a reader can pass each piece on without waiting for the next.
QByteArray deltaLine(int i)
{
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"p" + QByteArray::number(i) + " \"}}]}\n\n";
}

// An engine that writes the next streamed piece only when asked.
class SteppedEngine : public QObject {
public:
    // Answers one streamed request: it gathers the request until the body is whole, sends the
    // headers with the first piece, then leaves every further piece to a call of step() from
    // outside.
    SteppedEngine()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // A request may arrive over several reads, so the bytes are collected and looked
                // at afresh each time.
                request_ += s->readAll();
                const qsizetype end = request_.indexOf("\r\n\r\n");
                // Once a socket is taken, later data is ignored; otherwise it would send the
                // headers again in the middle of the stream.
                if (end < 0 || socket_)
                    return;
                // Header names may come in any case. Lowering keeps the byte offsets, so the
                // position also holds in the original; 15 is the length of the name with its
                // colon.
                const qsizetype at = request_.toLower().indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0 : request_.mid(at + 15, request_.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (request_.size() < end + 4 + length)
                    return;
                socket_ = s;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
                step();
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Writes piece `next` (or the end once all are out) and notes when.
    void step()
    {
        // The pointer is null before the first request and again if the socket is deleted.
        if (!socket_)
            return;
        // With a total of 3, the request brings out p0, the first two ResultChunks p1 and p2, and
        // the third this end: the [DONE] event and the empty chunk that closes the body.
        if (next_ == total) {
            socket_->write(chunked("data: [DONE]\n\n") + "0\r\n\r\n");
            socket_->flush();
            return;
        }
        // The clock restarts before the write, so the latency includes the engine's own sending.
        written.start();
        socket_->write(chunked(deltaLine(next_++)));
        // Without the flush the piece could wait for the event loop, and that wait would count as
        // the host's.
        socket_->flush();
    }
    // Must be set before the request arrives, as the first step already compares against it.
    int total = 0;
    QElapsedTimer written;

private:
    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    QByteArray request_;
    int next_ = 0;
};

void runRequest(FakeSignalRHub& hub, const Json& request)
{
    hub.invokeClient(QStringLiteral("RunRequest"), Json::array({request.dump()}));
}

// A process that has exited keeps its /proc entry until its parent reaps it, so a missing entry
// means reaped, not merely ended.
bool gone(pid_t pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

int zombieChildren()
{
    int count = 0;
    const QString me = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the bracketed command name come the state and then the parent's pid.
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        // The "." entry leads to /proc/stat, which has no bracket and so yields a single empty
        // field; the size check drops it.
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == me.toUtf8())
            ++count;
    }
    return count;
}

}  // namespace host_jobs_bench

int main(int argc, char** argv)
{
    using namespace host_jobs_bench;
    PageBench bench(argc, argv, QStringLiteral("bench"));
    const int pieces = bench.runs(10000);

    FakeSignalRHub hub(bench.backend(), QStringLiteral("/AiHostHub"));
    for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress"})
        hub.onInvoke(QString::fromLatin1(method),
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    SteppedEngine stepped;
    FakeEngineServer ollama;
    ollama.models = {QStringLiteral("m")};
    ollama.recording = false;
    FakeEngineServer lmstudio;
    lmstudio.recording = false;
    std::vector<double> latencies;
    int chunks = 0;
    QStringList completed;
    // Closes the loop of the first part: each piece that reaches the hub releases the next one, so
    // two are never under way together.
    hub.onInvoke(QStringLiteral("ResultChunk"), [&](const FakeSignalRHub::Invocation& inv) {
        ++chunks;
        if (inv.arguments[0] == "stepped") {
            // Read before step(), which restarts the same clock.
            latencies.push_back(double(stepped.written.nsecsElapsed()) / 1e6);
            stepped.step();
        }
        return FakeSignalRHub::Reply::none();
    });
    // An error counts as an end too, so a failed job does not hold a wait until its timeout.
    for (const char* method : {"ChatComplete", "ChatError"})
        hub.onInvoke(QString::fromLatin1(method), [&](const FakeSignalRHub::Invocation& inv) {
            completed.append(QString::fromStdString(inv.arguments[0].get<std::string>()));
            return FakeSignalRHub::Reply::none();
        });

    QTemporaryDir bin;
    const QString codex = QDir(bin.path()).filePath(QStringLiteral("codex"));
    QFile::copy(sourcePath("/tests/helpers/agent_cli_standin.py"), codex);
    QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile plan(codex + QStringLiteral(".plan.json"));
    plan.open(QIODevice::WriteOnly);
    plan.write(R"({"sleep": 60, "answer": "late"})");
    plan.close();
    qputenv("PATH", bin.path().toUtf8());

    // The account's devices are not asked for: the backend here answers nothing.
    PreferencesStore::instance().setBool(QStringLiteral("qbx_live_grounding_enabled"), false);
    AiHostService& host = AiHostService::instance();
    setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
    runSync(host.start(), 15000);
    // Without a connection no job would reach the host, and each wait below would run out its full
    // time.
    if (!host.session().hasConnection()) {
        std::printf("hosting did not start: %s\n", qPrintable(host.status().error.value_or(QString())));
        return 1;
    }

    // 1. One piece in flight at a time.
    setLocalEngineBases({stepped.base(), lmstudio.baseUrl()});
    stepped.total = pieces;
    runRequest(hub, Json{{"correlationId", "stepped"}, {"stream", true}, {"request", Json{{"model", "m"}}}});
    waitUntil([&] { return completed.contains(QStringLiteral("stepped")); }, 600000);
    std::printf("piece to ResultChunk: %zu pieces, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", latencies.size(),
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0));

    // 2. Every piece at once.
    setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
    QList<Json> events;
    for (int i = 0; i < pieces; ++i)
        events.append(Json{{"choices", Json::array({Json{{"index", 0}, {"delta", Json{{"content", "w "}}}}})}});
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply::sse(events));
    // The first part's chunks were counted as well, so the count starts again here.
    chunks = 0;
    QElapsedTimer burst;
    burst.start();
    runRequest(hub, Json{{"correlationId", "burst"}, {"stream", true}, {"request", Json{{"model", "m"}}}});
    waitUntil([&] { return completed.contains(QStringLiteral("burst")); }, 600000);
    const double burstMs = double(burst.nsecsElapsed()) / 1e6;
    std::printf("burst: %d pieces in %.0f ms, %.0f pieces/s\n", chunks, burstMs, chunks / (burstMs / 1000.0));

    // 3. Twenty whole turns side by side.
    ollama.script("POST", "/v1/chat/completions", [](const FakeEngineRequest& r) {
        // Each turn carries its own delay as the content of its last message, so one script serves
        // all twenty.
        const qint64 delay = r.json["messages"].back()["content"].get<qint64>();
        return FakeEngineReply::json(200, Json{{"ok", true}}).delayedBy(delay);
    });
    // The wait below goes by the number of ids, so those of the earlier parts must be gone.
    completed.clear();
    QElapsedTimer side;
    side.start();
    qint64 slowest = 0;
    for (int i = 0; i < 20; ++i) {
        // Spreads the delays within 200 to 999 ms in mixed order: 200, 597, 994, 591 and so on.
        // The slowest is the 994 of i = 2.
        const qint64 delay = 200 + (i * 397) % 800;
        slowest = std::max(slowest, delay);
        runRequest(hub,
                   Json{{"correlationId", "t" + std::to_string(i)},
                        {"request", Json{{"model", "m"}, {"messages", Json::array({Json{{"content", delay}}})}}}});
    }
    waitUntil([&] { return completed.size() == 20; }, 60000);
    std::printf("20 turns side by side: %.0f ms, the slowest alone %lld ms\n", double(side.nsecsElapsed()) / 1e6,
                static_cast<long long>(slowest));

    // 4. Agent runs cancelled while they run.
    std::vector<double> ends;
    const QString seenPath = codex + QStringLiteral(".seen.json");
    for (int i = 0; i < 100; ++i) {
        // A file left from the run before would end the wait at once and give the pid of a process
        // already gone.
        QFile::remove(seenPath);
        const std::string id = "a" + std::to_string(i);
        runRequest(hub, Json{{"correlationId", id}, {"backend", "codex-cli"}, {"request", Json::object()}});
        if (!waitUntil([&] { return QFile::exists(seenPath); }, 10000)) {
            std::printf("agent run %d did not start\n", i);
            break;
        }
        QFile seen(seenPath);
        seen.open(QIODevice::ReadOnly);
        const pid_t pid = pid_t(Json::parse(seen.readAll().toStdString())["pid"].get<int>());
        QElapsedTimer t;
        t.start();
        hub.invokeClient(QStringLiteral("CancelChat"), Json::array({id}));
        // The result is not checked: a process that outlasts the wait enters the figures as about
        // 10,000 ms.
        waitUntil([&] { return gone(pid); }, 10000);
        ends.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The condition never holds, so this just gives late answers half a second to arrive before
    // they are counted.
    waitUntil([] { return false; }, 500);
    // Ids of agent runs start with "a" and those of the turns still in the list with "t", so the
    // prefix picks out answers to cancelled runs.
    std::printf(
        "cancelled agent runs: %zu, gone after p50 %.1f ms, max %.1f ms; zombies left %d; answers sent %d\n",
        ends.size(), percentile(ends, 0.5), percentile(ends, 1.0), zombieChildren(),
        int(std::count_if(completed.begin(), completed.end(), [](const QString& id) { return id.startsWith('a'); })));

    runSync(host.stop());
    setLocalEngineBases({});
    return 0;
}
