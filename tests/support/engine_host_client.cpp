/*
 * Starts the engine host program, reads a port and a key from its output, and then exchanges JSON
 * objects with it over TCP, one per line. Each command goes out under a fresh id; readReplies()
 * files the answers by id, and reply() or command() takes them out, so answers may come in any
 * order. start() has to succeed before commands are sent. The waits rely on the event loop
 * turning, since socket and process signals fill output_, buffer_ and replies_.
 */
#include "tests/support/engine_host_client.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include "tests/support/async_test.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

EngineHost::EngineHost(Options options) : options_(std::move(options))
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { readReplies(); });
}

EngineHost::~EngineHost()
{
    quit();
}

bool EngineHost::start(int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process_.setProcessEnvironment(env);
    QStringList args{
        QStringLiteral("--api"),   options_.apiBase,
        QStringLiteral("--ca"),    options_.caFile.isEmpty() ? TestCa::shared().caCertificatePath() : options_.caFile,
        QStringLiteral("--peers"), options_.peers};
    if (options_.virtualClock)
        args << QStringLiteral("--virtual-clock");
    for (const QString& webcam : options_.webcams)
        args << QStringLiteral("--webcam") << webcam;
    if (options_.patternSize.isValid())
        args << QStringLiteral("--pattern-size")
             << QStringLiteral("%1x%2").arg(options_.patternSize.width()).arg(options_.patternSize.height());
    if (options_.syntheticScreen)
        args << QStringLiteral("--synthetic-screen");
    args << QStringLiteral("--listen") << options_.listen << QStringLiteral("--networks") << options_.networks;
    if (options_.netns.isEmpty()) {
        process_.start(casoru::testing::binPath("/engine_host"), args);
    } else {
        process_.start(QStringLiteral("ip"),
                       QStringList{QStringLiteral("netns"), QStringLiteral("exec"), options_.netns,
                                   casoru::testing::binPath("/engine_host")} +
                           args);
    }
    if (!process_.waitForStarted(5000))
        return false;
    // The line end belongs to the pattern, so a line that has arrived only in part does not match
    // yet and a cut-off key is never used.
    static const QRegularExpression ready(QStringLiteral("engine_host ready (\\d+) ([0-9a-f]+)\\n"));
    QRegularExpressionMatch match;
    if (!waitUntil(
            [&] {
                match = ready.match(QString::fromUtf8(output_));
                // The end of the process also ends the wait, so a host that fails early does not
                // cost the whole time-out; hasMatch() below tells the two cases apart.
                return match.hasMatch() || !isRunning();
            },
            timeoutMs) ||
        !match.hasMatch())
        return false;
    socket_.connectToHost(QHostAddress(options_.listen), quint16(match.captured(1).toUInt()));
    if (!waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 5000))
        return false;
    // The key goes out ahead of every command. No answer is awaited, so true means connected and
    // key queued, not that the host has accepted it.
    socket_.write(QByteArray::fromStdString(Json{{"key", match.captured(2).toStdString()}}.dump()) + '\n');
    return true;
}

int EngineHost::send(const QString& cmd, Json args)
{
    const int id = nextId_++;
    // Anything but an object, null included, becomes an empty object. id and cmd are set
    // afterwards and overwrite entries of those names in args.
    Json message = args.is_object() ? std::move(args) : Json::object();
    message["id"] = id;
    message["cmd"] = cmd.toStdString();
    socket_.write(QByteArray::fromStdString(message.dump()) + '\n');
    return id;
}

void EngineHost::readReplies()
{
    // One read may bring several lines or part of one: of "{..}\n{.." the first object is handled
    // now and the rest stays in buffer_ until its line end comes.
    buffer_ += socket_.readAll();
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        const Json message = Json::parse(line.toStdString(), nullptr, false);
        // Text that does not parse gives a discarded value instead of an exception, and is dropped
        // here like a message without an integer id.
        if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer())
            continue;
        const int id = message["id"].get<int>();
        if (message.value("ok", false))
            replies_[id] = message.value("result", Json(nullptr));
        else
            replies_[id] = Json{{"error", message.value("error", Json("failed"))}};
    }
}

std::optional<EngineHost::Json> EngineHost::reply(int id)
{
    if (!replies_.contains(id))
        return std::nullopt;
    // Taking removes the answer, so a second call with the same id gives nothing.
    return replies_.take(id);
}

EngineHost::Json EngineHost::command(const QString& cmd, Json args, int timeoutMs)
{
    const int id = send(cmd, std::move(args));
    if (!waitUntil([&] { return replies_.contains(id) || !isRunning(); }, timeoutMs))
        throw EngineHostError(cmd.toStdString() + ": no answer from the engine host");
    // An answer that came before the process ended still counts, so replies_ is asked here and not
    // isRunning().
    if (!replies_.contains(id))
        throw EngineHostError(cmd.toStdString() + ": the engine host ended\n" + output().toStdString());
    Json answer = replies_.take(id);
    // Only an object whose single entry is "error", the form readReplies() stores, is a failure; a
    // state with "error" among other entries is returned as it is.
    if (answer.is_object() && answer.size() == 1 && answer.contains("error"))
        throw EngineHostError(cmd.toStdString() + ": " + answer["error"].dump());
    return answer;
}

void EngineHost::signIn(const QString& userId, const QString& token, const QString& refreshToken)
{
    command(QStringLiteral("signIn"),
            Json{{"userId", userId.toStdString()},
                 {"token", token.toStdString()},
                 {"refreshToken", refreshToken.toStdString()}});
}

EngineHost::Json EngineHost::advance(qint64 ms, qint64 stepMs)
{
    return command(QStringLiteral("advance"), Json{{"ms", ms}, {"stepMs", stepMs}}, 60000);
}

void EngineHost::quit()
{
    // Lets the destructor call this again after a test has already ended the host.
    if (!isRunning())
        return;
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        send(QStringLiteral("quit"));
        // The answer to quit is not awaited: the end of the process is what counts.
        socket_.flush();
    }
    if (!waitUntil([&] { return !isRunning(); }, 15000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString EngineHost::output()
{
    // Picks up what readyRead has not delivered yet, such as the last words before an exit.
    output_ += process_.readAll();
    return QString::fromUtf8(output_);
}

}  // namespace casoru::testing
