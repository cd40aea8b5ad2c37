/*
 * Runs the Python AI host as a child process and carries signalling both ways as one JSON object
 * per line. Client messages go to its standard input, or wait in queued_ until the child reports
 * ready; its other output lines go to the hub for the client they name. Output arrives through
 * signals, so the event loop must run for the child to become ready or be heard.
 */
#include "tests/support/ai_host_peer_process.h"

#include <QProcess>

#include <utility>

#include <nlohmann/json.hpp>

#include "tests/support/async_test.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

namespace {

// A string yields its bare text and other JSON its dump, so "desk-1" compares equal to the host id
// without quotes around it, and an object payload still arrives as JSON text.
QString peerText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

}  // namespace

AiHostPeerProcess::AiHostPeerProcess(FakeSignalRHub& hub, Options options, QObject* parent)
    : QObject(parent), hub_(hub), options_(std::move(options)), process_(new QProcess(this))
{
    connect(process_, &QProcess::readyReadStandardOutput, this, &AiHostPeerProcess::onOutput);
    connect(process_, &QProcess::readyReadStandardError, this,
            [this] { log_ += process_->readAllStandardError().right(1 << 20); });
}

AiHostPeerProcess::~AiHostPeerProcess()
{
    if (process_->state() == QProcess::NotRunning)
        return;
    // End of input is its sign to close every peer and leave.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(3000)) {
        // Reached when the child has not left within 3 seconds of its input closing.
        process_->kill();
        process_->waitForFinished(3000);
    }
}

bool AiHostPeerProcess::running() const
{
    return process_->state() != QProcess::NotRunning;
}

void AiHostPeerProcess::launch()
{
    if (running())
        return;
    // A relaunched child must report ready itself; until then signals are queued again.
    ready_ = false;
    QStringList arguments{QStringLiteral("-I"), sourcePath("/tests/support/python/ai_host_peer.py")};
    if (!options_.reply.isEmpty())
        arguments << QStringLiteral("--reply") << options_.reply;
    if (options_.loopback)
        arguments << QStringLiteral("--loopback");
    if (options_.maxMessageSize > 0)
        arguments << QStringLiteral("--max-message-size") << QString::number(options_.maxMessageSize);
    process_->start(QStringLiteral("/usr/bin/python3"), arguments);
}

bool AiHostPeerProcess::start(int timeoutMs)
{
    launch();
    if (!process_->waitForStarted(timeoutMs)) {
        problem_ = QStringLiteral("python3 did not start: ") + process_->errorString();
        return false;
    }
    // Also stops waiting when the child exits, so a missing Python module fails at once and not
    // after the full timeout. The second test of ready_ tells the two endings apart.
    if (!waitUntil([this] { return ready_ || !running(); }, timeoutMs) || !ready_) {
        problem_ = QStringLiteral("the AI host peer is not ready (is python3-aiortc installed?): ") + log();
        return false;
    }
    return true;
}

void AiHostPeerProcess::serveOnHub()
{
    hub_.onInvoke(QStringLiteral("WebRtcToHost"), [this](const FakeSignalRHub::Invocation& invocation) {
        const Json& a = invocation.arguments;
        if (!a.is_array() || a.size() < 3)
            return FakeSignalRHub::Reply::fail(QStringLiteral("WebRtcToHost takes a host, a kind and a payload"));
        if (peerText(a[0]) != options_.hostId)
            return FakeSignalRHub::Reply::fail(QStringLiteral("no such host"));
        fromClient(invocation.connectionId, peerText(a[1]), peerText(a[2]));
        // Nothing is returned to the invocation; the host's answer comes later as a separate
        // WebRtcFromHost call.
        return FakeSignalRHub::Reply::none();
    });
}

void AiHostPeerProcess::fromClient(const QString& connectionId, const QString& kind, const QString& payload)
{
    const Json line{
        {"client", connectionId.toStdString()}, {"kind", kind.toStdString()}, {"payload", payload.toStdString()}};
    // dump() escapes line breaks inside the payload, so the added one is the only one and marks
    // the end of the message.
    const QByteArray text = QByteArray::fromStdString(line.dump()) + '\n';
    if (!ready_) {
        queued_.append(text);
        return;
    }
    process_->write(text);
}

void AiHostPeerProcess::onOutput()
{
    pending_ += process_->readAllStandardOutput();
    qsizetype end;
    // A read can end in the middle of a line. The unfinished part stays in pending_ until a later
    // read completes it.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray text = pending_.left(end);
        pending_.remove(0, end + 1);
        // With exceptions turned off, bad JSON gives a discarded value, which is no object and is
        // skipped below.
        const Json line = Json::parse(text.toStdString(), nullptr, false);
        if (!line.is_object())
            continue;
        if (line.contains("ready")) {
            ready_ = true;
            // The exchange empties queued_ while its messages are sent in order, so a later ready
            // line cannot send them twice.
            for (const QByteArray& waiting : std::exchange(queued_, {}))
                process_->write(waiting);
            continue;
        }
        hub_.invokeClient(QStringLiteral("WebRtcFromHost"),
                          Json::array({line.value("kind", ""), line.value("payload", "")}),
                          QString::fromStdString(line.value("client", "")));
    }
}

}  // namespace casoru::testing
