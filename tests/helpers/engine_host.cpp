// The real call engine without QML, one user per process, driven over a
// loopback control socket: tests start one host per simulated user against
// the fake backend, and the devserver runs its demo caller as one.
//
//   engine_host --api https://localhost:PORT --ca /path/ca.pem [--virtual-clock]
//               [--peers real|fake] [--root DIR] [--webcam ID=LABEL]...
//               [--listen ADDRESS] [--networks outside]
//
// With --webcam the computer's webcams are fake ones showing a moving test
// pattern (FakeWebcamSource, 15 frames a second), which its calls and its
// camera host ("hostCameras") send.
//
// prints "engine_host ready <port> <key>" once it listens on 127.0.0.1:<port>
// (or the --listen address: a host in a network namespace of its own is
// driven over the namespace's own link). --networks outside gathers ICE
// candidates on every network but loopback.
// A client's first line is {"key": "<key>"}; any other first line closes the
// socket. Then each line is one command {"id": n, "cmd": "...", ...}, each
// answered by one line {"id": n, "ok": true, "result": ...} or {"id": n,
// "ok": false, "error": "..."} (see tests/support/engine_host_client.h for
// the commands). The host ends on "quit" or when the client that said the
// key goes.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/company/presentation/in_call_controls_state.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/audio_player.h"
#include "app/platform/secure_store.h"
#include "app/platform/tls_trust.h"
#include "app/services/call_manager.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/lan/lan_chat_transport.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/peer_stack.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"
#include "engine/messenger.h"
#include "runner/remote_input_injector.h"
#include "tests/support/camera_test_viewer.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/tone_playout.h"
#include "tests/support/virtual_clock.h"

namespace engine_host {

using Json = nlohmann::ordered_json;
using namespace casoru;

// The host's sound output: none. Every play fails at once, as a player
// without a device does, so the call sounds stay quiet and the calls go on.
class SilentAudioPlayer final : public AudioPlayer {
public:
    // failed is emitted from inside the call, before playFile returns, so a listener has to be
    // connected before it asks for a sound; one connected afterwards hears nothing.
    void playFile(const QString&) override { emit failed(QStringLiteral("this host has no sound output")); }
    void playData(const QByteArray&) override { emit failed(QStringLiteral("this host has no sound output")); }
    void stop() override {}
    void setVolume(double) override {}
};

// A test pattern: eight colour bars with a white stripe that moves one step
// a frame, 320 × 240 at 15 frames a second, so a viewer sees frames change.
class PatternFeed final : public peer::CameraFeed {
public:
    // The size is copied once, when the camera is opened. A later change to PatternCameras::size
    // reaches only feeds opened after it.
    explicit PatternFeed(QSize size) : size_(size)
    {
        // The connection has no context object, which works because timer_ is a member: it dies
        // with the feed, and no tick can arrive for a feed that is gone.
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        // 66 ms between ticks gives 1000 / 66, about 15 frames a second.
        timer_.start(66);
    }
    QString deviceId() const override { return QStringLiteral("pattern"); }

private:
    // Draws one frame in memory and hands it to onFrame, on the thread whose event loop runs the
    // timer. The stripe counter moves only when a frame is really drawn.
    void tick()
    {
        // Without a receiver no frame is built, and the stripe waits where it was.
        if (!onFrame)
            return;
        static const QRgb kBars[] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00, 0xff00ff, 0xff0000, 0x0000ff, 0x202020};
        const int w = size_.width();
        const int h = size_.height();
        QVideoFrame frame(QVideoFrameFormat(size_, QVideoFrameFormat::Format_BGRA8888));
        // The pixels can be written only while the frame is mapped. If mapping fails this tick
        // sends nothing and leaves n_ alone, so the next frame carries on from the same stripe
        // position.
        if (!frame.map(QVideoFrame::WriteOnly))
            return;
        // The stripe starts 4 rows lower with each frame and wraps at the height. At 240 rows,
        // frame 1 starts at row 4 and frame 60 is back at row 0. It is 8 rows high but is cut at
        // the bottom edge: starting at row 236 it covers only rows 236 to 239.
        const int stripe = (n_++ * 4) % h;
        for (int y = 0; y < h; ++y) {
            // Rows are found through bytesPerLine because a frame may pad its lines, so 4 * w is
            // not a dependable distance between them.
            uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < w; ++x) {
                // The integer division picks one of the eight bars. With w = 320 a bar is 40
                // pixels wide: x = 39 gives 0, x = 40 gives 1 and x = 319 gives 7, so the index
                // stays inside the table.
                const QRgb c = (y >= stripe && y < stripe + 8) ? 0xffffff : kBars[x * 8 / w];
                // The byte order is blue, green, red, alpha, as Format_BGRA8888 lays them out in
                // memory. Swapping two of these writes would change the colours that remoteCentre
                // reports on the viewing side.
                row[4 * x + 0] = uchar(qBlue(c));
                row[4 * x + 1] = uchar(qGreen(c));
                row[4 * x + 2] = uchar(qRed(c));
                row[4 * x + 3] = 255;
            }
        }
        // The mapping ends before the frame is passed on, so that the receiver can map it for
        // reading.
        frame.unmap();
        onFrame(frame);
    }

    QSize size_;
    QTimer timer_;
    int n_ = 0;
};

// The camera list of a host started without --webcam: one device with the id "pattern". The size
// asked for in open is ignored, since frames come in the size held here, which main may set from
// --pattern-size before the engine runs.
class PatternCameras final : public peer::CameraProvider {
public:
    QSize size = QSize(320, 240);
    std::vector<peer::MediaDeviceInfo> cameras() const override
    {
        return {{QStringLiteral("pattern"), QStringLiteral("Test pattern"), QStringLiteral("videoinput")}};
    }
    QCoro::Task<std::unique_ptr<peer::CameraFeed>> open(QString deviceId, QSize) override
    {
        // An empty id means no particular camera was asked for and gets the pattern. Another id
        // throws inside the coroutine, so the caller meets the error when it awaits the task.
        if (!deviceId.isEmpty() && deviceId != QLatin1String("pattern"))
            throw peer::PeerError("no such camera");
        co_return std::make_unique<PatternFeed>(size);
    }
};

// Reads one text field without throwing. A missing key, a value that is not a string and a v that
// is not an object all give an empty QString, so callers can't tell these cases from a text that
// was sent empty.
QString jsonText(const Json& v, const char* key)
{
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Keeps "no value" apart from "empty text" in the replies: an unset optional becomes null, a set
// but empty one becomes "".
Json optionalText(const std::optional<QString>& v)
{
    return v ? Json(v->toStdString()) : Json(nullptr);
}

// The command server around one CallManager. Lines from the socket go through readFrom to run,
// which awaits command and writes the reply, while signals and hooks from the engine keep frame
// counts and LAN messages up to date between commands. Most commands answer with state(), so a
// client sees the effect of what it asked for; what happens later it finds by asking for "state"
// again.
class Host : public QObject {
public:
    // The engine and heard are held by reference and the clock by plain pointer, so all three must
    // outlive the host. clock is null when the host runs on real time.
    Host(CallManager& engine, casoru::testing::VirtualClock* clock, const casoru::testing::TonePlayout& heard,
         std::shared_ptr<std::atomic<bool>> pathCut, QString key)
        : engine_(engine), clock_(clock), heard_(heard), pathCut_(std::move(pathCut)), key_(std::move(key))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        // Frames of the far side's camera, counted for the tests and the demo.
        QObject::connect(&engine_, &CallManager::changed, this, [this] {
            // changed does not say what changed, so both followers compare the tracks they hold
            // with the engine's current ones and do nothing where these are equal.
            followRemoteVideo();
            followGroupVideo();
        });
        // Only the count and the latest frame are kept here. Turning a frame into an image is left
        // to remoteCentre, which runs when a state is asked for, not for each frame.
        QObject::connect(&remoteSink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            ++remoteFrames_;
            lastRemoteFrame_ = frame;
        });
        // LAN chat as this host sees it: what peers post, and a way to post.
        CallManager::setLanChatHook(CallManager::LanChatHook{
            .bind = [this](const QString&, std::shared_ptr<LanChatTransport> transport) { lanChat_ = transport; },
            .unbind = [this] { lanChat_.reset(); },
            .deliver =
                [this](const QString& from, const Json& payload) {
                    // Messages are added in the order they are delivered and stay for the host's
                    // whole run, so a client can tell new ones by their position in the list.
                    lanMessages_.push_back(Json{{"from", from.toStdString()}, {"payload", payload}});
                },
        });
    }
    // The hook's functions hold this, and the hook is static state of CallManager, so it has to be
    // emptied before the host goes or a later delivery would call into a destroyed object.
    ~Host() override { CallManager::setLanChatHook({}); }

    // Port 0 lets the system pick a free port, so several hosts can run side by side. port() gives
    // the real number only after this has succeeded.
    bool listen(const QHostAddress& address) { return server_.listen(address, 0); }
    quint16 port() const { return server_.serverPort(); }
    // The camera viewer's hub link goes before the services it uses.
    void dropCameraViewer() { cameraViewer_.reset(); }

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // until it gives null.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // The server owns its sockets at first. Moving them under the host ties their lifetime
            // to the object whose functions their signals call.
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The client that controls this host is gone: so is the host.
                if (socket == controller_)
                    QCoreApplication::quit();
                // The socket is deleted later because this runs inside its own signal, and
                // readFrom may still be on the stack after an abort.
                socket->deleteLater();
            });
        }
    }

    // Splits the incoming bytes into lines and treats a line by who sent it: the controlling
    // client's lines are commands, the first line of another socket must be the key. It does not
    // wait for commands to finish.
    void readFrom(QTcpSocket* socket)
    {
        // Half a line stays in the socket's buffer until the rest arrives with a later readyRead.
        // Several lines that arrive together are handled in this one call.
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            // With exceptions switched off, broken JSON gives a discarded value, for which
            // is_object is false. It is then turned away by the same checks as an array or a
            // number.
            const Json message = Json::parse(line.toStdString(), nullptr, false);
            if (socket != controller_) {
                // The key proves the client is the one that started this host.
                if (controller_ || !message.is_object() || jsonText(message, "key") != key_) {
                    socket->abort();
                    // The loop must end here, because the socket has just been closed and is on
                    // its way to deletion.
                    return;
                }
                // The key line gets no answer. A client may send its first command directly behind
                // it, even in the same packet, since the loop goes on with the next line.
                controller_ = socket;
                continue;
            }
            if (!message.is_object()) {
                // The id is null because a line that isn't an object has none to repeat.
                reply(socket, Json(nullptr), false, Json("not a JSON object"));
                continue;
            }
            // The command runs on while the loop reads further lines, so slow commands overlap and
            // their replies come in the order they finish. A client that needs one step done
            // before the next must wait for the reply with its id.
            spawnGuarded(run(QPointer<QTcpSocket>(socket), message), QStringLiteral("engine_host.command"));
        }
    }

    static void reply(QTcpSocket* socket, const Json& id, bool ok, const Json& body)
    {
        Json out = {{"id", id}, {"ok", ok}};
        out[ok ? "result" : "error"] = body;
        // dump without an indent writes line breaks inside strings as escapes, so a reply stays on
        // one line and the added newline is the only separator.
        socket->write(QByteArray::fromStdString(out.dump()) + '\n');
    }

    // Both arguments are taken by value since the coroutine outlives the call from readFrom. The
    // QPointer turns null if the socket is deleted meanwhile, and the copied message is what
    // command refers to until it is done.
    QCoro::Task<> run(QPointer<QTcpSocket> socket, Json message)
    {
        const Json id = message.value("id", Json(nullptr));
        Json result;
        QString error;
        try {
            result = co_await command(message);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // An empty error text is what marks success below, so an exception without a message
            // gets one here. Otherwise a failed command would be answered with "ok": true.
            if (error.isEmpty())
                error = QStringLiteral("failed");
        }
        // The client may have gone while the command was waiting; then there is nobody to answer.
        if (!socket)
            co_return;
        if (error.isEmpty())
            reply(socket, id, true, result);
        else
            reply(socket, id, false, Json(error.toStdString()));
    }

    // Finds the command by name and carries it out. Errors are reported by throwing: run turns the
    // exception's text into the error reply, which also covers an option of the wrong type, such
    // as "video": "yes", where value() throws. m is a reference into run's frame, so this
    // coroutine must be awaited there and not started on its own.
    QCoro::Task<Json> command(const Json& m)
    {
        const QString cmd = jsonText(m, "cmd");
        if (cmd == QLatin1String("state"))
            co_return state();
        if (cmd == QLatin1String("signIn")) {
            const QString user = jsonText(m, "userId");
            const QString token = jsonText(m, "token");
            if (user.isEmpty() || token.isEmpty())
                throw std::invalid_argument("signIn needs userId and token");
            SessionSaveOptions options;
            // Expiry is counted from the program's Clock. A negative expiresInSeconds stores a
            // session that has already run out: -60 gives an expiry one minute in the past.
            options.expireDateUtc = toIsoUtc(Clock::instance().now().addSecs(m.value("expiresInSeconds", 3600)));
            options.refreshExpireDateUtc = toIsoUtc(Clock::instance().now().addDays(30));
            const QString refresh = jsonText(m, "refreshToken");
            co_await AuthStorage::save(token, refresh, user, options);
            co_return Json(true);
        }
        if (cmd == QLatin1String("initialize")) {
            co_await engine_.initialize();
            co_return state();
        }
        if (cmd == QLatin1String("switchAccount")) {
            co_await engine_.reconnectForAccountSwitch();
            co_return state();
        }
        if (cmd == QLatin1String("signOut")) {
            // As the logout's teardown does: the account's hub goes with it.
            co_await engine_.reconnectForAccountSwitch();
            co_await AuthStorage::clear();
            co_return state();
        }
        if (cmd == QLatin1String("endSession")) {
            // A session the backend refused: the stored one is gone and the
            // session-end route runs.
            co_await AuthStorage::clear();
            // This runs the route that main sets, which starts the engine's reconnect without
            // awaiting it. The reply can therefore arrive before the reconnect is finished, and
            // the client has to follow it through "state".
            ApiClient::notifySessionExpired();
            co_return Json(true);
        }
        if (cmd == QLatin1String("advance")) {
            if (!clock_)
                throw std::logic_error("this host runs on the real clock");
            const qint64 ms = m.value("ms", qint64(0));
            // A step of at least 1 ms keeps the loop below from standing still when a client sends
            // 0 or a negative stepMs.
            const qint64 stepMs = std::max<qint64>(1, m.value("stepMs", qint64(100)));
            // Between steps the network gets a moment of real time to answer.
            for (qint64 t = 0; t < ms; t += stepMs) {
                // The last step is cut so that the total is exactly ms. With ms = 250 and stepMs =
                // 100 the clock moves 100, 100 and 50. With ms = 0 it doesn't move and the reply
                // is just the state.
                clock_->advance(std::min(stepMs, ms - t));
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            }
            co_return state();
        }
        if (cmd == QLatin1String("startCall")) {
            const QString peerId = jsonText(m, "peerId");
            const bool video = m.value("video", false);
            co_await engine_.startCall(peerId, video);
            co_return state();
        }
        if (cmd == QLatin1String("acceptCall")) {
            const bool video = m.value("video", false);
            co_await engine_.acceptCall(video);
            co_return state();
        }
        if (cmd == QLatin1String("declineCall")) {
            co_await engine_.declineCall();
            co_return state();
        }
        if (cmd == QLatin1String("endCall")) {
            const bool graceful = m.value("graceful", true);
            const bool remote = m.value("remote", false);
            co_await engine_.endCall(graceful, remote);
            co_return state();
        }
        if (cmd == QLatin1String("startScreenShare")) {
            const QString source = jsonText(m, "sourceId");
            std::optional<QString> chosen;
            // A missing or empty sourceId leaves chosen unset, so the engine is told that no
            // source was picked instead of being given an empty name.
            if (!source.isEmpty())
                chosen = source;
            co_await engine_.startScreenShare(chosen);
            co_return state();
        }
        if (cmd == QLatin1String("switchScreenSource")) {
            const QString source = jsonText(m, "sourceId");
            co_await engine_.switchScreenSource(source);
            co_return state();
        }
        if (cmd == QLatin1String("stopScreenShare")) {
            co_await engine_.stopScreenShare();
            co_return state();
        }
        if (cmd == QLatin1String("sendReaction")) {
            co_await engine_.sendReaction(jsonText(m, "sticker"));
            co_return state();
        }
        if (cmd == QLatin1String("startGroupCall")) {
            QStringList invitees;
            for (const Json& id : m.value("invitees", Json::array()))
                if (id.is_string())
                    invitees << QString::fromStdString(id.get<std::string>());
            const std::optional<QString> room =
                co_await engine_.startGroupCall(invitees, m.value("roomInfo", Json::object()), m.value("video", false));
            Json out = state();
            // startedRoom is null when the engine gave no room back. It stands beside roomId in
            // "group", which is read from the engine after the call has returned.
            out["startedRoom"] = optionalText(room);
            co_return out;
        }
        if (cmd == QLatin1String("upgradeToGroup")) {
            const std::optional<QString> room =
                co_await engine_.upgradeToGroup(jsonText(m, "userId"), m.value("roomInfo", Json::object()));
            Json out = state();
            out["startedRoom"] = optionalText(room);
            co_return out;
        }
        if (cmd == QLatin1String("inviteToGroup")) {
            co_await engine_.inviteToGroup(jsonText(m, "userId"), m.value("roomInfo", Json::object()));
            co_return state();
        }
        if (cmd == QLatin1String("acceptGroupCall")) {
            co_await engine_.acceptGroupCall(m.value("video", false));
            co_return state();
        }
        if (cmd == QLatin1String("declineGroupCall")) {
            co_await engine_.declineGroupCall();
            co_return state();
        }
        if (cmd == QLatin1String("groupStats")) {
            co_return co_await groupStats();
        }
        if (cmd == QLatin1String("keypad")) {
            // Each key as the in-call keypad sheet sends it.
            InCallControlsState controls;
            Json sent = Json::array();
            // The keys go one character at a time, so "12#" makes three sendDigit calls and "sent"
            // holds their three results in the same order.
            for (const QChar key : jsonText(m, "keys"))
                sent.push_back(controls.sendDigit(QString(key)));
            co_return Json{{"keypadEnabled", controls.keypadEnabled()}, {"sent", sent}};
        }
        if (cmd == QLatin1String("hears")) {
            // Whether the far side's sound, from sample `from` on, carries both frequencies.
            const double a = m.value("hzA", 0.0);
            // Without hzB the first frequency is used for both, so a client can ask about a single
            // tone with hzA alone.
            const double b = m.value("hzB", a);
            const std::size_t from = m.value("from", std::size_t(0));
            co_return Json{{"hears", heard_.hears(a, b, from)}, {"samples", heard_.size()}};
        }
        if (cmd == QLatin1String("cutPath")) {
            // The call's network goes away (true) or comes back (false).
            pathCut_->store(m.value("cut", true));
            co_return state();
        }
        if (cmd == QLatin1String("lanKey")) {
            // The account's LAN key, as a refresh from the backend stores it.
            const QString user = (co_await AuthStorage::read()).userId.value_or(QString());
            if (user.isEmpty())
                throw std::logic_error("lanKey needs a signed-in user");
            co_await SecureStore::instance().write(LanCredentials::idKeyFor(user), jsonText(m, "keyId"));
            co_await SecureStore::instance().write(LanCredentials::pskKeyFor(user), jsonText(m, "psk"));
            co_return Json(true);
        }
        if (cmd == QLatin1String("lanOn")) {
            // LAN mode as the connection mode's trigger switches it on.
            const QString user = (co_await AuthStorage::read()).userId.value_or(QString());
            if (user.isEmpty())
                throw std::logic_error("lanOn needs a signed-in user");
            // The user id stands in for a display name that is missing or empty.
            const QString name = jsonText(m, "displayName").isEmpty() ? user : jsonText(m, "displayName");
            auto enabling = engine_.enableLanSignaling(name, user);
            co_await enabling;
            co_return state();
        }
        if (cmd == QLatin1String("lanMessage")) {
            // A LAN chat text, posted as the signed-in user.
            if (!lanChat_)
                throw std::logic_error("LAN chat is not bound");
            // The copy keeps the transport alive while send waits. The engine may unbind LAN chat
            // in that time, which resets lanChat_.
            const std::shared_ptr<LanChatTransport> chat = lanChat_;
            auto sending = chat->send(jsonText(m, "toUserId"), Json{{"text", jsonText(m, "text").toStdString()}});
            co_await sending;
            co_return Json(true);
        }
        if (cmd == QLatin1String("lanOff")) {
            auto disabling = engine_.disableLanSignaling();
            co_await disabling;
            co_return state();
        }
        if (cmd == QLatin1String("watchCamera")) {
            co_return co_await watchCamera(jsonText(m, "cameraId"));
        }
        if (cmd == QLatin1String("hostCameras")) {
            co_return co_await hostCameras(jsonText(m, "deviceId"), jsonText(m, "deviceName"));
        }
        if (cmd == QLatin1String("requestControl")) {
            RemoteControlService::instance().requestControl(jsonText(m, "peerId"));
            co_return state();
        }
        if (cmd == QLatin1String("acceptControl")) {
            co_await RemoteControlService::instance().acceptIncomingAsync();
            co_return state();
        }
        if (cmd == QLatin1String("declineControl")) {
            RemoteControlService::instance().declineIncoming();
            co_return state();
        }
        if (cmd == QLatin1String("stopControl")) {
            RemoteControlService::instance().stop();
            co_return state();
        }
        if (cmd == QLatin1String("controlInput")) {
            // One input event in its wire form, sent while controlling.
            const auto event = RemoteControlEvent::fromJson(m.value("event", Json::object()));
            // An object that doesn't describe an event is an error for the client and nothing is
            // sent. The same goes for a command without "event", if the empty object gives no
            // event.
            if (!event)
                throw std::invalid_argument("not a remote-control event");
            RemoteControlService::instance().sendInput(*event);
            co_return state();
        }
        if (cmd == QLatin1String("quit")) {
            // Quitting waits for the next turn of the event loop. run goes straight on from here
            // and writes the reply first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            co_return Json(true);
        }
        // Reached when no name above matched, which includes a command with no "cmd" at all.
        throw std::invalid_argument("unknown command: " + cmd.toStdString());
    }

    // Another user's webcam, watched as this user's installation would: the
    // camera hub with this user's session, a receive-only connection on this
    // host's peer stack. A new watch replaces the earlier one.
    QCoro::Task<Json> watchCamera(QString cameraId)
    {
        if (cameraId.isEmpty())
            throw std::invalid_argument("watchCamera needs cameraId");
        // A viewer still joining the hub is not replaced under its own feet.
        if (cameraViewerJoining_)
            throw std::logic_error("a camera watch is starting");
        // This wait lets other commands run. A second watchCamera can pass the first check in the
        // meantime, which is why the flag is read again once the token is there.
        const QString token = co_await ApiClient::freshAccessToken();
        if (token.isEmpty())
            throw std::logic_error("watchCamera needs a signed-in user");
        if (cameraViewerJoining_)
            throw std::logic_error("a camera watch is starting");
        // The old viewer goes before the new one is made, so from here on a failure leaves the
        // host with the new viewer or none, not with the earlier watch.
        cameraViewer_.reset();
        // The viewer gets a plain pointer to the peer factory in the registry, so it must be gone
        // before the registry is. main sees to that with dropCameraViewer once the event loop has
        // ended.
        auto viewer = std::make_unique<casoru::testing::CameraTestViewer>(casoru::testing::CameraTestViewer::Options{
            .hubUrl = CameraSignalRService::hostAddress(apiBaseUrl(), QString()),
            .token = token,
            .peers = &ServiceRegistry::current().get<peer::PeerFactory>()});
        // Kept beside the owning pointer so that, after the wait, it can be told whether the
        // viewer still exists.
        QPointer<casoru::testing::CameraTestViewer> watching(viewer.get());
        cameraViewer_ = std::move(viewer);
        // The flag guards the time until the hub has answered. It must be lowered on both ways
        // out, or each later watchCamera would be refused as already starting.
        cameraViewerJoining_ = true;
        try {
            auto connecting = watching->connect();
            co_await connecting;
        } catch (...) {
            cameraViewerJoining_ = false;
            throw;
        }
        cameraViewerJoining_ = false;
        // connect may return without a link, so the result is checked as well as the viewer's
        // existence. The viewer itself stays in cameraViewer_, where its state can still be read
        // after this error.
        if (!watching || !watching->connected())
            throw std::runtime_error("the camera hub did not take the viewer");
        // The reply shows the viewer just after it asked for the camera. Acceptance, refusal and
        // frames turn up later in "cameraViewer" of the state.
        watching->watch(cameraId);
        co_return cameraViewerState();
    }

    // This computer's webcams served to its signed-in account (and the
    // account's shares) as the camera host does in the application.
    QCoro::Task<Json> hostCameras(QString deviceId, QString deviceName)
    {
        if (deviceId.isEmpty())
            throw std::invalid_argument("hostCameras needs deviceId");
        const SessionRecord session = co_await AuthStorage::read();
        const QString user = session.userId.value_or(QString());
        if (user.isEmpty())
            throw std::logic_error("hostCameras needs a signed-in user");
        LocalCameraHostService& host = LocalCameraHostService::instance();
        // The device id serves as the name if none was given.
        co_await host.initialize(deviceId, deviceName.isEmpty() ? deviceId : deviceName, user);
        co_return cameraHostState();
    }

    static Json cameraHostState()
    {
        // The service is looked up with find, which may give null. The state then says null for
        // the camera host, so it can be read before cameras were ever hosted.
        LocalCameraHostService* host = ServiceRegistry::current().find<LocalCameraHostService>();
        if (!host)
            return Json(nullptr);
        Json cameras = Json::array();
        for (const CameraItem& c : host->cameras())
            cameras.push_back(c.id.toStdString());
        Json streams = Json::array();
        for (const auto& [key, stream] : host->activeStreams())
            streams.push_back(key.toStdString());
        return Json{{"initialized", host->initialized()},
                    {"connected", host->signalRConnected()},
                    {"cameras", cameras},
                    {"streams", streams}};
    }

    Json cameraViewerState() const
    {
        if (!cameraViewer_)
            return Json(nullptr);
        const casoru::testing::CameraTestViewer& v = *cameraViewer_;
        Json steps = Json::array();
        for (const QString& step : v.steps())
            steps.push_back(step.toStdString());
        return Json{{"cameraId", v.cameraId().toStdString()},
                    {"connected", v.connected()},
                    {"accepted", v.accepted()},
                    {"refusal", optionalText(v.refusal())},
                    {"answered", v.answered()},
                    {"endedByHost", v.endedByHost()},
                    {"frames", v.frames()},
                    {"steps", steps}};
    }

    // Gathers the whole picture from the engine and from this host's own counters. It doesn't
    // suspend, so all fields belong to the same moment on this thread. Since nearly every command
    // returns it, it only reads and changes nothing.
    Json state() const
    {
        Json servers = Json::array();
        for (const Json& s : engine_.iceServers())
            servers.push_back(s);
        // The offer may be absent. The fields taken from it are then null, not empty text, so a
        // client can tell "no call is coming in" from a caller without a name.
        const auto& offer = engine_.pendingOffer();
        return Json{
            {"phase", callPhaseText(engine_.phase()).toStdString()},
            {"status", optionalText(engine_.statusMessage())},
            {"hubConnected", engine_.hubConnected()},
            {"hubConnecting", engine_.hubConnecting()},
            {"activePeerId", optionalText(engine_.activePeerId())},
            {"pendingFrom", offer ? Json(offer->from.toStdString()) : Json(nullptr)},
            {"pendingHasVideo", engine_.incomingOfferHasVideo()},
            {"pendingCallerName", offer ? Json(CallerNameCache::nameFor(offer->from).toStdString()) : Json(nullptr)},
            {"incomingCallId", optionalText(engine_.incomingCallId())},
            {"outgoingCallId", optionalText(engine_.outgoingCallId())},
            {"isVideo", engine_.isVideoCall()},
            {"isScreenSharing", engine_.isScreenSharing()},
            {"remoteScreenSharing", engine_.remoteScreenSharing()},
            {"durationSeconds", engine_.callDurationSeconds()},
            {"hasPeerConnection", engine_.hasPeerConnection()},
            {"remoteVideoFrames", remoteFrames_},
            {"remoteVideoCentre", remoteCentre().toStdString()},
            {"lastReaction",
             engine_.lastReaction() ? Json(engine_.lastReaction()->sticker.toStdString()) : Json(nullptr)},
            {"iceConfigLoaded", engine_.iceConfigLoaded()},
            {"iceServers", servers},
            {"cameraViewer", cameraViewerState()},
            {"cameraHost", cameraHostState()},
            {"group", groupState()},
            {"lanMode", engine_.lanMode()},
            {"lanPeers", lanPeersState()},
            {"lanMessages", lanMessages_},
            {"remoteControl", remoteControlState()}};
    }

    static Json remoteControlState()
    {
        const RemoteControlService& rc = RemoteControlService::instance();
        // The names are picked by the number of the service's state, so they must stand in the
        // same order as its enum. A new state needs its name here in the same place, or the index
        // points at the wrong text or past the end.
        static constexpr const char* kStates[] = {"idle", "requesting", "incomingRequest", "controlling",
                                                  "beingControlled"};
        return Json{{"state", kStates[int(rc.state())]}, {"peerId", optionalText(rc.peerId())}};
    }

    Json lanPeersState() const
    {
        Json peers = Json::array();
        for (const LanCallPeer& p : engine_.lanPeers())
            peers.push_back(Json{{"userId", p.userId.toStdString()},
                                 {"name", p.name.toStdString()},
                                 {"address", p.address.toStdString()},
                                 {"port", p.port},
                                 {"installationId", p.installationId.toStdString()}});
        return peers;
    }

    // What this side sends to the group: bytes over every member connection
    // and the video encoders running for them.
    QCoro::Task<Json> groupStats()
    {
        double bytes = 0;
        int encoders = 0;
        int connections = 0;
        // getStats suspends, and the host may be destroyed before it returns. Only this pointer
        // may be asked about that, before engine_ or another member is touched.
        QPointer<Host> self(this);
        for (const QString& id : engine_.groupParticipantIds()) {
            // Checked anew for each member because the group call can end during the previous
            // member's wait. The sums so far are then the answer, not an error.
            if (!self || !engine_.groupSession())
                break;
            // The member is looked up inside the loop and not used after its getStats, because it
            // may have left by the time the report is there.
            const GroupPeer* member = engine_.groupSession()->peer(id);
            if (!member || !member->connection())
                continue;
            ++connections;
            const peer::StatsReport report = co_await member->connection()->getStats();
            for (const peer::StatsEntry& e : report) {
                // Only what this side sends counts. Entries for received media, candidates or
                // codecs are passed over.
                if (e.type != QLatin1String("outbound-rtp"))
                    continue;
                bytes += e.members.value("bytesSent", 0.0);
                // The kind of media may be given under either name, so both are read. Two
                // connections that each report one audio and one video entry add up the bytes of
                // all four and give videoEncoders = 2.
                if (e.members.value("kind", std::string()) == "video" ||
                    e.members.value("mediaType", std::string()) == "video")
                    ++encoders;
            }
        }
        co_return Json{{"connections", connections}, {"bytesSent", bytes}, {"videoEncoders", encoders}};
    }

    // The group call as its screen reads it, with the frames each member's
    // video brought here.
    Json groupState() const
    {
        const auto& invite = engine_.incomingGroupInvite();
        Json members = Json::array();
        for (const QString& id : engine_.groupParticipantIds()) {
            // find is used because the lookup must not create an entry. A member for whom
            // followGroupVideo has not made a sink yet is reported with 0 frames.
            const auto sink = memberSinks_.find(id);
            members.push_back(Json{{"id", id.toStdString()},
                                   {"connected", engine_.groupPeerConnected(id)},
                                   {"hasStream", engine_.groupRemoteStreamFor(id) != nullptr},
                                   {"videoFrames", sink == memberSinks_.end() ? 0 : sink->second->frames}});
        }
        Json pending = Json::array();
        for (const QString& id : engine_.groupPendingInviteeIds())
            pending.push_back(id.toStdString());
        return Json{{"roomId", optionalText(engine_.groupRoomId())},
                    {"participantCount", engine_.participantCount()},
                    {"members", members},
                    {"pending", pending},
                    {"inviterId", invite ? Json(invite->inviterId.toStdString()) : Json(nullptr)},
                    {"inviteRoomId", invite ? Json(invite->roomId.toStdString()) : Json(nullptr)}};
    }

    // One group member's video receiver. It is held through unique_ptr because the track and the
    // counting lambda keep its address, and a QVideoSink can't be moved.
    struct MemberSink {
        QVideoSink sink;
        // The track now feeding the sink, kept so that it can be detached later, even after the
        // engine has dropped its stream.
        std::shared_ptr<peer::MediaStreamTrack> track;
        int frames = 0;
    };

    // Brings memberSinks_ in line with the engine: first members who left are removed, then each
    // present one gets a sink and has it attached to the first video track of the stream. It may
    // run as often as changed is emitted, since a member whose track is the same is left alone.
    void followGroupVideo()
    {
        const QStringList members = engine_.groupParticipantIds();
        for (auto it = memberSinks_.begin(); it != memberSinks_.end();) {
            if (members.contains(it->first)) {
                ++it;
                continue;
            }
            // The track can outlive this entry in other hands, so it must let go of the sink
            // before erase destroys it.
            if (it->second->track && it->second->track->videoSink())
                it->second->track->videoSink()->attach(nullptr);
            // erase gives the next entry, which is why the loop header doesn't advance the
            // iterator.
            it = memberSinks_.erase(it);
        }
        for (const QString& id : members) {
            std::shared_ptr<peer::MediaStreamTrack> track;
            if (const auto stream = engine_.groupRemoteStreamFor(id)) {
                const auto video = stream->tracksOf(peer::MediaKind::video);
                if (!video.empty())
                    track = video.front();
            }
            // A member without video gets an entry too, with a null track. When the video starts,
            // or changes to another track, the same entry takes it and its count goes on instead
            // of starting at 0.
            auto& slot = memberSinks_[id];
            if (!slot) {
                slot = std::make_unique<MemberSink>();
                MemberSink* raw = slot.get();
                // raw stays valid for the connection's whole life: the sink that emits the signal
                // is part of the same object, so both go together.
                QObject::connect(&raw->sink, &QVideoSink::videoFrameChanged, this, [raw] { ++raw->frames; });
            }
            if (slot->track == track)
                continue;
            // The old track is detached first, so two tracks don't write to one sink and the old
            // one keeps no pointer to it.
            if (slot->track && slot->track->videoSink())
                slot->track->videoSink()->attach(nullptr);
            slot->track = track;
            if (track && track->videoSink())
                track->videoSink()->attach(&slot->sink);
        }
    }

    // The colour at the middle of the last remote frame, "#rrggbb" ("" before one).
    QString remoteCentre() const
    {
        QVideoFrame frame = lastRemoteFrame_;
        // Before the first frame lastRemoteFrame_ is invalid and the image stays null, which gives
        // the empty text. For a 320 × 240 pattern frame the middle is pixel (160, 120), in bar 160
        // * 8 / 320 = 4, so before any encoding the name is "#ff00ff", or "#ffffff" while the
        // stripe covers row 120.
        const QImage image = frame.isValid() ? frame.toImage() : QImage();
        return image.isNull() ? QString() : image.pixelColor(image.width() / 2, image.height() / 2).name();
    }

    // The one-to-one call's counterpart of followGroupVideo, with a single sink that lives as long
    // as the host. When the stream or its video ends, track is null and the old track is only
    // detached.
    void followRemoteVideo()
    {
        std::shared_ptr<peer::MediaStreamTrack> track;
        if (const auto& remote = engine_.remoteStream()) {
            const auto video = remote->tracksOf(peer::MediaKind::video);
            if (!video.empty())
                track = video.front();
        }
        // Attaching again at each change in the engine would serve nothing, so an unchanged track
        // ends it here, as does having none before and none now.
        if (track == remoteVideo_)
            return;
        if (remoteVideo_ && remoteVideo_->videoSink())
            remoteVideo_->videoSink()->attach(nullptr);
        remoteVideo_ = track;
        if (remoteVideo_ && remoteVideo_->videoSink())
            remoteVideo_->videoSink()->attach(&remoteSink_);
    }

    CallManager& engine_;
    // Null unless the host was started with --virtual-clock; "advance" refuses to run then.
    casoru::testing::VirtualClock* clock_;
    const casoru::testing::TonePlayout& heard_;
    // The same flag that the real peer stack receives in its options. It is atomic and shared, so
    // the stack may read it from other threads and keep it as long as it needs.
    std::shared_ptr<std::atomic<bool>> pathCut_;
    QString key_;
    QTcpServer server_;
    // Null until a client has given the key. When this socket disconnects, the program ends.
    QPointer<QTcpSocket> controller_;
    QVideoSink remoteSink_;
    std::shared_ptr<peer::MediaStreamTrack> remoteVideo_;
    // Counts over the host's whole run and is not set back between calls. To see whether video
    // flows now, a client compares two readings.
    int remoteFrames_ = 0;
    QVideoFrame lastRemoteFrame_;
    std::unique_ptr<casoru::testing::CameraTestViewer> cameraViewer_;
    // True from the creation of a viewer until its connect has ended, with or without success.
    bool cameraViewerJoining_ = false;
    std::map<QString, std::unique_ptr<MemberSink>> memberSinks_;
    // Set and cleared by the LAN chat hook. While it is empty, "lanMessage" is answered with an
    // error.
    std::shared_ptr<LanChatTransport> lanChat_;
    Json lanMessages_ = Json::array();
};

}  // namespace engine_host

// Puts the engine together with test parts in place of the outside world, opens the control socket
// and runs until the client is done. Locals are destroyed in reverse order, so the host goes
// first, then the clock, the services, their folder and the input channel. New objects that others
// borrow belong above their borrowers.
int main(int argc, char** argv)
{
    using namespace casoru;
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption api(QStringLiteral("api"), QStringLiteral("The backend's HTTPS base address."),
                                 QStringLiteral("url"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("A CA certificate (PEM) to trust."),
                                QStringLiteral("file"));
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("This host's own folders."),
                                  QStringLiteral("dir"));
    const QCommandLineOption virtualClock(QStringLiteral("virtual-clock"),
                                          QStringLiteral("Time stands still until the client advances it."));
    const QCommandLineOption peers(QStringLiteral("peers"),
                                   QStringLiteral("real: the WebRTC stack on loopback; fake: scripted connections."),
                                   QStringLiteral("kind"), QStringLiteral("real"));
    const QCommandLineOption webcam(QStringLiteral("webcam"),
                                    QStringLiteral("A fake webcam of this computer (repeatable)."),
                                    QStringLiteral("id=label"));
    const QCommandLineOption patternSize(QStringLiteral("pattern-size"),
                                         QStringLiteral("The test pattern camera's frame size, WxH."),
                                         QStringLiteral("size"), QStringLiteral("320x240"));
    const QCommandLineOption listenOn(QStringLiteral("listen"), QStringLiteral("The control socket's address."),
                                      QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption networks(QStringLiteral("networks"),
                                      QStringLiteral("loopback (default) or outside: where ICE candidates come from."),
                                      QStringLiteral("kind"), QStringLiteral("loopback"));
    const QCommandLineOption syntheticScreen(QStringLiteral("synthetic-screen"),
                                             QStringLiteral("Share a generated screen instead of this computer's."));
    const QCommandLineOption remoteInput(
        QStringLiteral("remote-input"),
        QStringLiteral("Serve the host program's remote-control channel, injecting into $DISPLAY."));
    parser.addOptions(
        {api, ca, root, virtualClock, peers, webcam, patternSize, listenOn, networks, syntheticScreen, remoteInput});
    // process ends the program itself, with a message, on an option it doesn't know.
    parser.process(app);

    // The host program's channel, as the runner serves it; it outlives the
    // root that borrows it.
    engine::BinaryMessenger hostMessenger;
    // Stays null without --remote-input. It stands below the messenger it is registered on, so it
    // is destroyed first.
    std::unique_ptr<runner::RemoteInputInjector> hostInput;

    // The folders outlive the root, whose files live in them.
    QTemporaryDir ownRoot;
    // The root comes before the clock, the secure store and the settings, which live in it.
    casoru::AppServices services;
    std::unique_ptr<casoru::testing::VirtualClock> clock;
    if (parser.isSet(virtualClock))
        clock = std::make_unique<casoru::testing::VirtualClock>();
    QTextStream err(stderr);
    if (!parser.isSet(api)) {
        err << "engine_host: --api is required" << Qt::endl;
        // Status 2 means the command line was wrong; 1, further down, means the control socket
        // could not be opened.
        return 2;
    }
    if (parser.isSet(ca)) {
        QString problem;
        if (!TlsTrust::addExtraCaFile(parser.value(ca), &problem)) {
            err << "engine_host: " << problem << Qt::endl;
            return 2;
        }
    }
    // Without --root the files go to a temporary folder that is removed when the program ends.
    // With it they stay in the given folder.
    AppPaths::setTestRoot(parser.isSet(root) ? parser.value(root) : ownRoot.path());
    // The session lives in memory: each host is one user, for its own run.
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    AppConfig config = AppConfig::builtInDefaults();
    // Both environments get the same address, so the host talks to the given backend whichever of
    // the two is in use.
    config.production.apiBaseUrl = config.staging.apiBaseUrl = parser.value(api);
    config.production.mqttUrl = config.staging.mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
    config.publicStunHost.clear();
    installAppConfig(config);
    if (parser.isSet(remoteInput)) {
        hostInput = runner::RegisterRemoteInputInjector(&hostMessenger);
        // The registry only borrows the messenger, which is why hostMessenger is declared before
        // services.
        services.registry().borrow<engine::BinaryMessenger>(&hostMessenger);
    }

    static engine_host::PatternCameras cameras;
    // Fake webcams through the one owner of the webcams, as the application has them.
    static casoru::testing::FakeWebcamSource webcams;
    static WebcamBroker webcamBroker(webcams);
    static WebcamBrokerProvider webcamProvider(webcamBroker);
    QTimer webcamPump;
    const QStringList webcamOptions = parser.values(webcam);
    for (const QString& option : webcamOptions) {
        // The option is split at the first "=". "cam1=Desk" gives id cam1 and label Desk,
        // "cam1=a=b" gives the label "a=b", and "cam1" alone is used as both id and label.
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        const QString id = eq < 0 ? option : option.left(eq);
        webcams.add(id, eq < 0 ? id : option.mid(eq + 1));
    }
    if (!webcamOptions.isEmpty()) {
        // The fake webcams have no clock of their own here; this timer asks for one frame from
        // them every 66 ms.
        QObject::connect(&webcamPump, &QTimer::timeout, [] { webcams.sendFrames(1); });
        webcamPump.start(66);
    }
    // One --webcam option is enough to replace the pattern camera altogether. The cast gives both
    // branches a common type, since the two providers are related only through their base.
    peer::CameraProvider& cameraProvider =
        webcamOptions.isEmpty() ? static_cast<peer::CameraProvider&>(cameras) : webcamProvider;
    {
        // A part that is missing or not a number becomes 0 and fails the check below. "640x480"
        // sets 640 × 480, while "640" gives a height of 0 and leaves the 320 × 240 default in
        // place, without a message.
        const QStringList wh = parser.value(patternSize).split(QLatin1Char('x'));
        const int w = wh.value(0).toInt();
        const int h = wh.value(1).toInt();
        if (w >= 16 && h >= 16 && w <= 1920 && h <= 1080)
            cameras.size = QSize(w, h);
    }
    static casoru::testing::FakePeerFactory fakePeers;
    // The far side's sound of the last 30 s (the demo caller runs for hours).
    static casoru::testing::TonePlayout heard(30 * 48000);
    const auto pathCut = std::make_shared<std::atomic<bool>>(false);
    // Only the exact word "fake" chooses scripted connections; another value runs the real stack.
    // The sound tap and pathCut are wired to the real stack alone, so with fake peers "hears" gets
    // no samples from here and "cutPath" only sets the flag.
    if (parser.value(peers) == QLatin1String("fake")) {
        services.registry().borrow<peer::PeerFactory>(&fakePeers);
    } else {
        peer::PeerStackOptions options;
        // Two hosts on one machine reach each other over loopback only; the
        // sound is a tone, so no device is needed.
        options.networks = parser.value(networks) == QLatin1String("outside")
            ? peer::PeerStackOptions::Networks::outside
            : peer::PeerStackOptions::Networks::loopbackOnly;
        options.sound = peer::PeerStackOptions::Sound::testTone;
        options.playoutTap = [](std::span<const std::int16_t> samples) { heard.add(samples); };
        options.pathCut = pathCut;
        options.syntheticScreen = parser.isSet(syntheticScreen);
        services.registry().provide<peer::PeerFactory>(peer::makeProgramPeerFactory(cameraProvider, options));
    }
    // A host is a simulated person beside the real one: its ringback and
    // chime must not sound on this computer's speakers.
    services.registry().provide<AudioPlayerMaker>(
        std::make_unique<AudioPlayerMaker>([] { return std::make_unique<engine_host::SilentAudioPlayer>(); }));
    // The engine is first asked for here, after the config, the store, the peer factory and the
    // audio player maker were put in place. What it looks up from now on is this host's own.
    CallManager& engine = CallManager::instance();
    ApiClient::setSessionExpiredRoute(
        [&engine] { spawnGuarded(engine.reconnectForAccountSwitch(), QStringLiteral("engine_host.session.end")); });

    // Two random 64-bit numbers in hex. Leading zeros are not written, so the key has at most 32
    // digits but may have fewer, and a client should read it up to the end of the line.
    const QByteArray keyBytes = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    engine_host::Host host(engine, clock.get(), heard, pathCut, QString::fromLatin1(keyBytes));
    if (!host.listen(QHostAddress(parser.value(listenOn)))) {
        err << "engine_host: cannot listen on " << parser.value(listenOn) << Qt::endl;
        return 1;
    }
    // Printed only after listen has succeeded, so the port is open when a client reads the line.
    // Qt::endl flushes it, or a waiting parent process might not see it while the event loop runs.
    QTextStream(stdout) << "engine_host ready " << host.port() << ' ' << keyBytes << Qt::endl;
    const int status = app.exec();
    // The hubs go before the services they use.
    host.dropCameraViewer();
    // No more fake frames are sent while the engine takes its calls and cameras down.
    webcamPump.stop();
    // The engine is disposed by hand while the registry, the clock and the peer factory still
    // exist, and not left to the destructors that run after the return.
    engine.dispose();
    services.endOpenWork();
    return status;
}
