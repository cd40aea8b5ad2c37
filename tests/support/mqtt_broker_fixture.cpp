/*
 * Runs the Node broker script as a child process and talks to it in JSON lines: send writes
 * commands to its input, and readLines turns its output into events_. Output arrives through
 * QProcess signals, so the waiting methods spin the event loop while waitFor scans events_.
 * Tokens, certificate paths and the auth address are kept across stop and handed over at the next
 * start.
 */
#include "tests/support/mqtt_broker_fixture.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "tests/support/async_test.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

namespace {

QString nodeDir()
{
    return casoru::testing::sourcePath("/tests/support/node");
}

}  // namespace

MqttBrokerFixture::MqttBrokerFixture(QObject* parent) : QObject(parent) {}

MqttBrokerFixture::~MqttBrokerFixture()
{
    stop();
}

bool MqttBrokerFixture::start(quint16 port)
{
    stop();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFile::exists(nodeDir() + "/node_modules/aedes/package.json")) {
        // ADD_FAILURE records the failure without leaving the function, so the caller still gets
        // false and can decide whether to go on.
        ADD_FAILURE() << "node or the npm packages are missing; scripts/deps installs them";
        return false;
    }
    const TestCa::Leaf& leaf = TestCa::shared().loopback();
    const QString cert = certificatePath_.isEmpty() ? leaf.certificatePath : certificatePath_;
    const QString key = keyPath_.isEmpty() ? leaf.keyPath : keyPath_;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Connected before the process starts, so that its first lines are not missed.
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, this, [this] { readLines(); });
    QObject::connect(process_.get(), &QProcess::readyReadStandardError, this,
                     [this] { errors_ += process_->readAllStandardError(); });
    // A "listening" event left from an earlier run would otherwise satisfy the wait below at once,
    // and a half line would spoil the first new one.
    events_.clear();
    buffer_.clear();
    QStringList args = {nodeDir() + "/mqtt_broker.js", "--control", "--cert", cert, "--key", key, "--port",
                        QString::number(port)};
    if (!authUrl_.isEmpty())
        args << "--auth-url" << authUrl_ << "--ca" << authCa_;
    process_->start(node, args);
    if (!process_->waitForStarted(10000)) {
        ADD_FAILURE() << "the broker did not start";
        process_.reset();
        return false;
    }
    if (!waitForEvent(QStringLiteral("listening"), 15000)) {
        ADD_FAILURE() << "the broker did not listen: " << errors_.toStdString();
        stop();
        return false;
    }
    // With port 0 the system picks the port, so the real number is known only from this event.
    for (const Json& e : eventsNamed(QStringLiteral("listening")))
        port_ = quint16(e.value("port", 0));
    // A new process knows no tokens. Waiting for each acknowledgement means a client may sign in
    // as soon as start returns.
    for (const auto& [user, token] : tokens_) {
        if (!sendAndWait({{"cmd", "token"}, {"userId", user.toStdString()}, {"token", token.toStdString()}}))
            return false;
    }
    return port_ != 0;
}

void MqttBrokerFixture::useCertificate(const QString& certificatePath, const QString& keyPath)
{
    certificatePath_ = certificatePath;
    keyPath_ = keyPath;
}

void MqttBrokerFixture::useAuthUrl(const QString& url, const QString& caFile)
{
    authUrl_ = url;
    authCa_ = caFile;
}

void MqttBrokerFixture::stop()
{
    if (!process_)
        return;
    // Waiting for the process to finish can still deliver its output signals; disconnecting first
    // keeps them from adding events while it is being torn down.
    QObject::disconnect(process_.get(), nullptr, this, nullptr);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(10000);
    }
    // port_ keeps its value, which is what lets a test pass port() to the next start.
    process_.reset();
}

bool MqttBrokerFixture::isRunning() const
{
    return process_ && process_->state() == QProcess::Running;
}

QString MqttBrokerFixture::url() const
{
    return QStringLiteral("wss://127.0.0.1:%1/mqtt").arg(port_);
}

void MqttBrokerFixture::setToken(const QString& userId, const QString& token)
{
    // Stored even when the broker is down; start then hands it over.
    tokens_[userId] = token;
    if (isRunning()) {
        EXPECT_TRUE(sendAndWait({{"cmd", "token"}, {"userId", userId.toStdString()}, {"token", token.toStdString()}}));
    }
}

void MqttBrokerFixture::revoke(const QString& userId)
{
    tokens_.erase(userId);
    if (isRunning()) {
        EXPECT_TRUE(sendAndWait({{"cmd", "revoke"}, {"userId", userId.toStdString()}}));
    }
}

bool MqttBrokerFixture::publish(const QString& topic, const QByteArray& payload, int qos, bool retain)
{
    // waitFor scans from the oldest event, so earlier publications have to be counted and skipped:
    // with 2 already seen, only the third "published" matches.
    const std::size_t before = eventsNamed(QStringLiteral("published")).size();
    // Base64 carries arbitrary payload bytes, which a JSON string could not hold unless they were
    // valid UTF-8.
    send({{"cmd", "publish"},
          {"topic", topic.toStdString()},
          {"payloadBase64", payload.toBase64().toStdString()},
          {"qos", qos},
          {"retain", retain}});
    return waitFor([&, seen = std::size_t(0)](const Json& e) mutable {
        return e.value("event", "") == "published" && ++seen > before;
    });
}

void MqttBrokerFixture::dropClients()
{
    EXPECT_TRUE(sendAndWait({{"cmd", "dropClients"}}));
}

std::vector<MqttBrokerFixture::Json> MqttBrokerFixture::eventsNamed(const QString& name) const
{
    std::vector<Json> out;
    for (const Json& e : events_) {
        if (e.value("event", "") == name.toStdString())
            out.push_back(e);
    }
    return out;
}

bool MqttBrokerFixture::waitFor(const std::function<bool(const Json&)>& match, int timeoutMs)
{
    // Kept outside the polled lambda so that each event reaches match only once, however often the
    // condition is polled. The counting predicates in publish and sendAndWait depend on this.
    std::size_t checked = 0;
    bool found = false;
    waitUntil(
        [&] {
            for (; checked < events_.size() && !found; ++checked)
                found = match(events_[checked]);
            return found;
        },
        timeoutMs);
    return found;
}

bool MqttBrokerFixture::waitForEvent(const QString& name, int timeoutMs)
{
    // An event already in events_ matches immediately; call clearEvents() first to wait for a
    // fresh one.
    return waitFor([n = name.toStdString()](const Json& e) { return e.value("event", "") == n; }, timeoutMs);
}

void MqttBrokerFixture::send(const Json& command)
{
    // The command is dropped without an error; a caller that waits for its answer then finds none
    // and returns false.
    if (!isRunning())
        return;
    process_->write(QByteArray::fromStdString(command.dump()) + '\n');
}

bool MqttBrokerFixture::sendAndWait(const Json& command)
{
    const std::string cmd = command.value("cmd", "");
    const std::size_t before = eventsNamed(QStringLiteral("done")).size();
    send(command);
    std::size_t seen = 0;
    // The order of the tests matters: seen counts every "done", and only those beyond the earlier
    // ones are compared by command name. With 3 before, the fourth is the first candidate.
    return waitFor(
        [&](const Json& e) { return e.value("event", "") == "done" && ++seen > before && e.value("cmd", "") == cmd; });
}

void MqttBrokerFixture::readLines()
{
    buffer_ += process_->readAllStandardOutput();
    // A read may end inside a line; the remainder stays in buffer_ until its newline arrives.
    for (qsizetype at = buffer_.indexOf('\n'); at >= 0; at = buffer_.indexOf('\n')) {
        const QByteArray line = buffer_.left(at);
        buffer_.remove(0, at + 1);
        // With exceptions off, text that is not JSON parses to a discarded value, which
        // is_object() rejects, so stray output is skipped.
        Json e = Json::parse(line.toStdString(), nullptr, false);
        if (e.is_object())
            events_.push_back(std::move(e));
    }
}

}  // namespace casoru::testing
