/*
 * Starts hosting against fakes before a test and undoes it afterwards, so a test only hands in
 * jobs and reads answers. A job enters as a RunRequest hub message. Whatever the host sends back
 * stays in the fake hub's list of invocations, which the readers filter by method and job id on
 * each call, with nothing cached between calls. The environment, the engine addresses and the
 * hub's replies are process-wide or shared state, so they are set before the host starts and put
 * back after it stops. Time moves only through the virtual clock, in steps that keep the hub
 * connection alive.
 */
#pragma once
// Ground for the AI host's job tests: the hub fixture (fake backend, its
// hubs over TLS on loopback, the virtual clock, the crash ingest), two
// loopback engines, a temporary home whose bin folder is the whole PATH,
// and hosting started for real, so jobs arrive as hub messages and their
// answers are read back from what the hub received.

#include <QTemporaryDir>

#include <algorithm>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_chat_jobs.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/platform/local_engine_bases.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_engine_server.h"

namespace casoru::testing {

// The text is the second argument as sent, so its meaning follows the method: a chunk, a result or
// an error.
struct ChatJobAnswer {
    QString method;
    QString id;
    QString text;
};

inline Json chatJobsDelta(const char* content)
{
    return Json{{"choices", Json::array({Json{{"index", 0}, {"delta", Json{{"content", content}}}}})}};
}

// The blank line ends a server-sent event. An unindented dump has no line breaks of its own, so
// one event stays on one data line.
inline QByteArray chatJobsLine(const Json& event)
{
    return "data: " + QByteArray::fromStdString(event.dump()) + "\n\n";
}

class HostJobsFixture : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        qputenv("PATH", home_.filePath(QStringLiteral("bin")).toUtf8());
        ollama.models = {QStringLiteral("first:latest"), QStringLiteral("second:latest")};
        lmstudio.models = {QStringLiteral("studio-model")};
        // The addresses must be set before the host starts, or it would look for engines outside
        // the test.
        setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
        host().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        host().discovery().setCatalogLoader([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
        // These replies are in place before the start, so a call made while connecting already
        // finds its method answered.
        for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress", "HostLoginUrl", "ChatComplete",
                                   "ChatError", "ResultChunk"})
            hostHub().onInvoke(QString::fromLatin1(method),
                               [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        runSync(host().start());
        ASSERT_TRUE(host().session().hasConnection());
        // What the start itself asked of the engines is forgotten here, so tests can compare exact
        // request counts.
        ollama.clearRequests();
        lmstudio.clearRequests();
    }
    void TearDown() override
    {
        // The host stops and settles while HOME, PATH and the hub are still the test's own.
        // Restoring them first would let its last work run against the real environment.
        runSync(host().stop());
        settle();
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        HubFixture::TearDown();
    }

    static AiHostService& host() { return AiHostService::instance(); }
    static HostChatJobs& jobs() { return host().chatJobs(); }
    FakeSignalRHub& hostHub() { return hub(QStringLiteral("/AiHostHub")); }

    // The request travels as a string of JSON inside the argument list, not as a nested object.
    void runRequest(const Json& request) { hostHub().invokeClient("RunRequest", Json::array({request.dump()})); }

    QList<ChatJobAnswer> answers() const
    {
        QList<ChatJobAnswer> out;
        for (const FakeSignalRHub::Invocation& i : const_cast<HostJobsFixture*>(this)->hostHub().invocations()) {
            if (i.target != "ChatComplete" && i.target != "ChatError" && i.target != "ResultChunk")
                continue;
            out.append({i.target, QString::fromStdString(i.arguments[0].get<std::string>()),
                        QString::fromStdString(i.arguments[1].get<std::string>())});
        }
        return out;
    }
    // Keeps the hub's order, so the chunks of a job come out in the order they were received.
    QList<ChatJobAnswer> answersFor(const QString& id) const
    {
        QList<ChatJobAnswer> out;
        for (const ChatJobAnswer& a : answers())
            if (a.id == id)
                out.append(a);
        return out;
    }
    // The one closing answer (ChatComplete or ChatError) of a job.
    bool waitForEnd(const QString& id)
    {
        return waitUntil([&] {
            for (const ChatJobAnswer& a : answersFor(id))
                if (a.method != "ResultChunk")
                    return true;
            return false;
        });
    }
    // Virtual time in steps, with the pings a live hub sends between them.
    void advance(qint64 ms, qint64 step = 5000)
    {
        // advance(12000) moves the clock by 5000, 5000 and 2000, with a ping before each. The step
        // must be above zero, or the loop would not end; a time of zero or less does nothing.
        while (ms > 0) {
            const qint64 now = std::min(ms, step);
            hostHub().sendPing();
            // The ping has to be taken in before the clock moves, or the host would see the
            // silence first.
            settle(20);
            clock.advance(now);
            settle(20);
            ms -= now;
        }
    }
    QList<Json> reportsTagged(const char* where)
    {
        QList<Json> out;
        // An event whose tags have no "where" reads as an empty string and so matches no named
        // place.
        for (const Json& e : crash->events())
            if (e["tags"].value("where", "") == where)
                out.append(e);
        return out;
    }
    QList<FakeEngineRequest> chats(FakeEngineServer& engine) const
    {
        return engine.requestsOn("POST", "/v1/chat/completions");
    }

    FakeEngineServer ollama, lmstudio;
    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
};

}  // namespace casoru::testing
