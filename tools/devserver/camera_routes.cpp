// The account's cameras: the "/cameras" family over the store (list, add and
// edit network cameras, delete, stream address, this computer's webcams
// registered through "/cameras/local/upsert"), the camera hub
// "/CameraStreamHub" relaying viewers and camera hosts, and snapshot frames
// on the device hub.
//
// The demo account starts with three cameras, each row in one of the shapes
// the real backend answers: the hardware camera at its front door
// (PascalCase keys), the webcam of "demo-desktop" (another computer of the
// account) and a network camera in the garden ("type": "Network", "Id").
// Every 3 s the front door and the garden camera send a synthetic frame; the
// garden camera goes offline once for a few frames and comes back.
#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>

#include "app/core/clock.h"
#include "app/shared/models/camera_item.h"
#include "tools/devserver/demo_cameras.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {

namespace camera_routes {

using casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;

constexpr qint64 kFrameIntervalMs = 3000;
// Checked only when a row would be added, so existing cameras can still be edited at the limit.
constexpr std::size_t kMaxCameras = 64;
// In characters. The add and update routes refuse a longer name, while optional fields such as the
// username and stream type are cut to fit.
constexpr qsizetype kMaxText = 200;
constexpr const char* kCameraHub = "/CameraStreamHub";
// The garden camera is offline from this frame round to the next one named.
constexpr int kOfflineRound = 4;
// With a round every 3 s, the garden camera goes offline at 12 s and comes back at 21 s, so rounds
// 4, 5 and 6 bring no frame from it.
constexpr int kOnlineRound = 7;

std::string cs(const QString& text)
{
    return text.toStdString();
}

// The id is built from the user id alone, so CameraFrames can name the demo cameras without
// searching the stored rows. Changing the pattern here changes both the seeded row and the frames
// sent for it.
QString frontDoorId(const QString& userId)
{
    return QStringLiteral("demo-cam-front-") + userId;
}

QString gardenId(const QString& userId)
{
    return QStringLiteral("demo-cam-garden-") + userId;
}

// The id stands under "CameraId", "cameraId" or "Id" depending on the row, so code that looks for
// a camera must go through cameraIdOf or CameraItem::fromMap and not read a fixed key.
Json demoCameras(const QString& userId)
{
    return Json::array({
        Json{{"CameraId", cs(frontDoorId(userId))},
             {"Name", "Front Door"},
             {"CameraType", "IoT"},
             {"LocalIP", "192.168.1.40"},
             {"StreamType", "mjpeg"},
             {"DeviceToken", "demo-front-token"},
             {"FrameworkVersion", "2.4.1"},
             {"IsActive", true},
             {"IsAlive", true},
             {"CreatedDate", "2026-01-10T08:00:00Z"}},
        Json{{"cameraId", cs(QStringLiteral("local_demo-webcam-") + userId)},
             {"name", "Office Webcam"},
             {"cameraType", "local"},
             {"localDeviceId", cs(QStringLiteral("demo-webcam-") + userId)},
             {"localLabel", "Integrated Camera"},
             {"localIndex", "0"},
             {"hostDeviceId", "demo-desktop"},
             {"hostDeviceName", "linux - demo-desktop"},
             {"isActive", true},
             {"isAlive", false}},
        Json{{"Id", cs(gardenId(userId))},
             {"name", "Garden"},
             {"type", "Network"},
             {"ip", "192.168.1.60"},
             {"username", "viewer"},
             {"streamType", "rtsp"},
             {"isActive", true},
             {"isAlive", true},
             {"createdDate", "2026-02-01T12:30:00Z"}},
    });
}

// The signed-in user, provided that a "userId" in the query, when sent, names the same user. Both
// a missing session and a foreign id give nullopt; a route that wants to tell them apart has to
// ask authorizedUser again, as the list route does.
std::optional<QString> cameraCaller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> me = dev.authorizedUser(r);
    if (!me)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *me)
        return std::nullopt;
    return me;
}

// Returns a pointer into the stored list so that callers can edit the row in place. It is good
// only until a row is added or removed, and null when the user has no such camera.
Json* cameraRow(DevServer& dev, const QString& userId, const QString& cameraId)
{
    for (Json& row : camerasOf(dev, userId)) {
        if (cameraIdOf(row) == cameraId)
            return &row;
    }
    return nullptr;
}

// Tells a field that was not sent from one sent empty: {"username": ""} sets present to true,
// while a missing key or a null sets it to false. The update route uses this to clear a field or
// leave it alone.
QString bodyField(const RecordedRequest& r, const char* key, bool& present)
{
    present = r.json.is_object() && r.json.contains(key) && !r.json[key].is_null();
    return bodyText(r, key);
}

// --- the camera hub -------------------------------------------------------------

class CameraRelay : public QObject {
public:
    // Viewers and camera hosts share this hub and are told apart by the "deviceId" in the
    // connection's query: a host has one, a viewer does not. fromViewer and fromHost then carry a
    // message across to the other side.
    explicit CameraRelay(DevServer& dev) : QObject(&dev), dev_(dev)
    {
        FakeSignalRHub& hub = dev.hub(QString::fromLatin1(kCameraHub));
        // The lambda keeps the bare pointer after the loop ends; that holds because both names are
        // string literals, which live as long as the program.
        for (const char* method : {"RequestCameraStream", "SendCameraOffer"})
            hub.onInvoke(QString::fromLatin1(method),
                         [this, method](const FakeSignalRHub::Invocation& inv) { return fromViewer(inv, method); });
        // Both sides send candidates under the same method name, so the direction is chosen by
        // whether the sender has a device id.
        hub.onInvoke(QStringLiteral("SendCameraIceCandidate"), [this](const FakeSignalRHub::Invocation& inv) {
            return deviceIdOf(inv.connectionId).isEmpty() ? fromViewer(inv, "SendCameraIceCandidate")
                                                          : fromHost(inv, "ReceiveCameraIceCandidate");
        });
        // A viewer ends its stream; a host ends a viewer's (its Stop).
        hub.onInvoke(QStringLiteral("SendCameraStreamEnd"), [this](const FakeSignalRHub::Invocation& inv) {
            return deviceIdOf(inv.connectionId).isEmpty() ? fromViewer(inv, "SendCameraStreamEnd")
                                                          : fromHost(inv, "ReceiveCameraStreamEnd");
        });
        // Only hosts answer requests; fromHost refuses a connection that has no device id.
        hub.onInvoke(QStringLiteral("RespondToCameraStreamRequest"), [this](const FakeSignalRHub::Invocation& inv) {
            return fromHost(inv, "ReceiveCameraStreamResponse");
        });
        hub.onInvoke(QStringLiteral("SendCameraAnswerToCamera"),
                     [this](const FakeSignalRHub::Invocation& inv) { return fromHost(inv, "ReceiveCameraAnswer"); });
    }

private:
    FakeSignalRHub& hub() { return dev_.hub(QString::fromLatin1(kCameraHub)); }

    // Returns a copy, because a connection may leave the hub between two calls. Nullopt means that
    // it is no longer there.
    std::optional<FakeSignalRHub::Client> clientOf(const QString& connectionId)
    {
        for (const FakeSignalRHub::Client& c : hub().clients()) {
            if (c.connectionId == connectionId)
                return c;
        }
        return std::nullopt;
    }
    // Empty for a viewer and also for a connection that has gone. The latter is routed as a
    // viewer, and fromViewer then refuses it because userOf is empty too.
    QString deviceIdOf(const QString& connectionId)
    {
        const std::optional<FakeSignalRHub::Client> c = clientOf(connectionId);
        return c ? c->query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded) : QString();
    }
    QString userOf(const QString& connectionId)
    {
        const std::optional<FakeSignalRHub::Client> c = clientOf(connectionId);
        return c ? dev_.hubUser(*c).value_or(QString()) : QString();
    }

    // A viewer's message goes to the host connections of the camera's
    // computer, with the viewer's id and the camera id in front.
    FakeSignalRHub::Reply fromViewer(const FakeSignalRHub::Invocation& inv, const char* method)
    {
        const QString viewer = userOf(inv.connectionId);
        const Json& a = inv.arguments;
        // The arguments are the camera id and a payload. The size is checked here because a[1] is
        // read further down without another test.
        if (viewer.isEmpty() || !a.is_array() || a.size() < 2 || !a[0].is_string())
            return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
        const QString cameraId = QString::fromStdString(a[0].get<std::string>());
        // The viewer's own camera, or one another account shares with it.
        QString owner = viewer;
        // The viewer's own cameras are searched first, and the shared ones only when that fails.
        // The owner found here matters below, since the host connection must be signed in as the
        // owner and not as the viewer.
        const Json* row = cameraRow(dev_, viewer, cameraId);
        if (!row) {
            owner = ownerSharingCamera(dev_, viewer, cameraId);
            row = owner.isEmpty() ? nullptr : cameraRow(dev_, owner, cameraId);
        }
        if (!row)
            return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: no such camera"));
        const CameraItem camera = CameraItem::fromMap(*row);
        // A viewer's method name mapped to the event the host listens for. A method newly
        // registered for viewers in the constructor needs an entry here, or the host gets an event
        // with an empty name.
        static const QHash<QString, QString> kToHost{
            {QStringLiteral("RequestCameraStream"), QStringLiteral("ReceiveCameraStreamRequest")},
            {QStringLiteral("SendCameraOffer"), QStringLiteral("ReceiveCameraOffer")},
            {QStringLiteral("SendCameraIceCandidate"), QStringLiteral("ReceiveCameraIceCandidate")},
            {QStringLiteral("SendCameraStreamEnd"), QStringLiteral("ReceiveCameraStreamEnd")}};
        int delivered = 0;
        for (const FakeSignalRHub::Client& c : hub().clients()) {
            const QString device = c.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
            // The empty check comes first because a camera without a host also has an empty
            // hostDeviceId, and would otherwise match the viewers' own connections. The user check
            // keeps out another account that uses the same device id.
            if (!device.isEmpty() && device == camera.hostDeviceId && dev_.hubUser(c).value_or(QString()) == owner) {
                // [camera, payload] from the viewer becomes [viewer, camera, payload] for the
                // host. The viewer is named by user id, not by connection, and the host sends that
                // id back as the requester in its replies.
                hub().invokeClient(kToHost.value(QString::fromLatin1(method)),
                                   Json::array({cs(viewer), cs(cameraId), a[1]}), c.connectionId);
                ++delivered;
            }
        }
        // Only the opening request is answered when no host is connected; later offers, candidates
        // and ends are dropped without a word. The refusal goes to the asking connection alone and
        // has the shape of a host's own response.
        if (delivered == 0 && QLatin1String(method) == QLatin1String("RequestCameraStream")) {
            const QString host = camera.hostDeviceId.isEmpty() ? QStringLiteral("backend") : camera.hostDeviceId;
            hub().invokeClient(QStringLiteral("ReceiveCameraStreamResponse"),
                               Json::array({cs(host), false, Json{{"reason", "Camera host is offline"}}}),
                               inv.connectionId);
        }
        // Reached for an offline host as well: the invocation itself succeeds, and the refusal
        // travels as a separate event.
        return FakeSignalRHub::Reply::none();
    }

    // A host's message goes to the requester's viewer connections, with the
    // host's device id as the sender and, for answers and candidates, the
    // camera id second.
    FakeSignalRHub::Reply fromHost(const FakeSignalRHub::Invocation& inv, const char* event)
    {
        const QString hostUser = userOf(inv.connectionId);
        const QString device = deviceIdOf(inv.connectionId);
        const Json& a = inv.arguments;
        if (hostUser.isEmpty() || device.isEmpty() || !a.is_array() || a.size() < 2 || !a[0].is_string())
            return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
        // The user id that fromViewer put in front of the message the host is answering.
        const QString requester = QString::fromStdString(a[0].get<std::string>());
        // The account's own viewers, and the people it shares cameras with
        // (the host decides whom it lets in).
        if (requester != hostUser && !dev_.store().findById(requester))
            return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: no such viewer"));
        Json arguments;
        if (QLatin1String(event) == QLatin1String("ReceiveCameraStreamResponse")) {
            // A response carries one argument more than the other host messages: the requester,
            // the verdict and its details. The first is replaced by the device id, the other two
            // pass unchanged.
            if (a.size() < 3)
                return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
            arguments = Json::array({cs(device), a[1], a[2]});
        } else {
            // The camera id is lifted out of the payload to stand second. If the payload has none,
            // an empty string takes its place and the message still goes out.
            const Json& payload = a[1];
            const std::string camera =
                payload.is_object() && payload.contains("cameraId") && payload["cameraId"].is_string()
                ? payload["cameraId"].get<std::string>()
                : std::string();
            arguments = Json::array({cs(device), camera, payload});
        }
        for (const FakeSignalRHub::Client& c : hub().clients()) {
            // Connections with a device id are skipped, because the requester may be the host's
            // own account and its computers would otherwise receive events meant for viewers. All
            // viewer connections of the requester get the message.
            if (c.query.queryItemValue(QStringLiteral("deviceId")).isEmpty() &&
                dev_.hubUser(c).value_or(QString()) == requester)
                hub().invokeClient(QString::fromLatin1(event), arguments, c.connectionId);
        }
        return FakeSignalRHub::Reply::none();
    }

    DevServer& dev_;
};

// --- snapshot frames --------------------------------------------------------------

class CameraFrames : public QObject {
public:
    // Sends frames for the accounts announced by demoDevicesAdded, all driven by one timer.
    explicit CameraFrames(DevServer& dev) : QObject(&dev), dev_(dev), timer_(new ClockTimer(this))
    {
        connect(&dev, &DevServer::demoDevicesAdded, this, [this](const QString& userId) {
            // The signal may come more than once for an account; a second entry would double its
            // frames.
            if (!users_.contains(userId))
                users_ << userId;
        });
        timer_->setInterval(kFrameIntervalMs);
        connect(timer_, &ClockTimer::timeout, this, [this] {
            // Counted once per timeout, before the accounts are served, so all of them share the
            // same round. An account that joins after round 7 therefore does not see the garden
            // camera go offline.
            ++round_;
            for (const QString& user : std::as_const(users_))
                tick(user);
        });
        timer_->start();
    }

private:
    // A small moving test pattern, so a live tile visibly changes.
    QString frame(int hue) const
    {
        QImage image(160, 90, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Bars are 20 pixels wide and move 12 pixels to the left each round: an edge at x
                // = 20 in round 0 stands at x = 8 in round 1.
                const bool bar = ((x + round_ * 12) / 20) % 2 == 0;
                // The hue grows by one per line, so a start of 30 runs from 30 to 119 over the 90
                // lines and a start of 120 from 120 to 209. The two cameras thus keep distinct
                // colours.
                image.setPixelColor(x, y, QColor::fromHsv((hue + y) % 360, bar ? 160 : 90, bar ? 230 : 120));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 70)) {
            // A failed save may have left some bytes behind, so the buffer is emptied and rewound
            // before the second attempt writes from the start.
            bytes.clear();
            buffer.seek(0);
            image.save(&buffer, "PNG");
        }
        return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
    }

    // Sends one event to each device hub connection of the user, with the payload as its single
    // argument. Without a connection the event is lost; nothing is queued.
    void send(const QString& userId, const char* target, const Json& payload)
    {
        FakeSignalRHub& hub = dev_.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub));
        for (const FakeSignalRHub::Client& client : hub.clients()) {
            if (dev_.hubUser(client).value_or(QString()) == userId)
                hub.invokeClient(QString::fromLatin1(target), Json::array({payload}), client.connectionId);
        }
    }

    void tick(const QString& userId)
    {
        // Read once, so both cameras' frames of a round carry the same timestamp.
        const QString now = Clock::instance().now().toString(Qt::ISODateWithMs);
        const auto frameOf = [&](const QString& id, int hue) {
            send(userId, "updateCameraFrame",
                 Json{{"cameraId", cs(id)}, {"frameData", cs(frame(hue))}, {"format", "jpeg"}, {"timestamp", cs(now)}});
        };
        frameOf(frontDoorId(userId), 30);
        const QString garden = gardenId(userId);
        if (round_ == kOfflineRound || round_ == kOnlineRound) {
            const bool online = round_ == kOnlineRound;
            // The stored row changes before the event is sent, so a client that reloads the list
            // on the event sees the new state. The user may have deleted the row, in which case
            // there is nothing to update.
            if (Json* row = cameraRow(dev_, userId, garden))
                (*row)["isAlive"] = online;
            send(userId, "updateCameraAliveStatusInfo", Json{{"cameraId", cs(garden)}, {"status", online}});
        }
        // Round 4 announces the camera as offline and sends no frame; round 7 announces it as
        // online and sends one straight after.
        if (round_ < kOfflineRound || round_ >= kOnlineRound)
            frameOf(garden, 120);
    }

    DevServer& dev_;
    ClockTimer* timer_;
    QStringList users_;
    // Grows for as long as the server runs and is not reset, which is why the outage happens only
    // once.
    int round_ = 0;
};

}  // namespace camera_routes

// Goes through CameraItem so that each of the stored row shapes gives its id.
QString cameraIdOf(const Json& row)
{
    return CameraItem::fromMap(row).id;
}

// Creates the user's list on first use and returns a reference into the store, so changes made
// through it are kept. Once the list exists it is never filled again: a demo user who deletes all
// three cameras keeps an empty list.
Json& camerasOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["cameras"];
    if (!all.is_object())
        all = Json::object();
    Json& mine = all[camera_routes::cs(userId)];
    // The test for an empty id matters when no demo user is set, since an empty user id would then
    // equal the empty demo id and receive the demo cameras.
    if (!mine.is_array())
        mine =
            userId == dev.store().demoUserId && !userId.isEmpty() ? camera_routes::demoCameras(userId) : Json::array();
    return mine;
}

namespace camera_routes {
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/cameras", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        // cameraCaller gives nullopt for two reasons, and asking for the session again separates
        // them: a signed-in user who named another account gets 403, a caller without a session
        // gets 401.
        if (!me)
            return dev.authorizedUser(r) ? DevServer::fail(403, QStringLiteral("Not your cameras"))
                                         : DevServer::unauthorized();
        return DevServer::ok(Json{{"cameras", camerasOf(dev, *me)}});
    });

    dev.backend().route("POST", "/cameras", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        const QString name = bodyText(r, "name").trimmed();
        const QString ip = bodyText(r, "ip").trimmed();
        if (name.isEmpty() || ip.isEmpty() || name.size() > kMaxText || ip.size() > kMaxText)
            return DevServer::fail(400, QStringLiteral("A camera needs a name and an address"));
        Json& mine = camerasOf(dev, *me);
        if (mine.size() >= kMaxCameras)
            return DevServer::fail(400, QStringLiteral("Too many cameras"));
        // The id is "cam-" and the first 12 hex digits of a hash over owner, name, address and
        // time. The time, in milliseconds, gives the same camera a different id when it is added
        // again later.
        const QString id = QStringLiteral("cam-") +
            QString::fromLatin1(QCryptographicHash::hash(
                                    (*me + name + ip + Clock::instance().now().toString(Qt::ISODateWithMs)).toUtf8(),
                                    QCryptographicHash::Sha1)
                                    .toHex()
                                    .left(12));
        Json row{{"cameraId", cs(id)}, {"name", cs(name)}, {"cameraType", "ip"}, {"ip", cs(ip)}};
        bool given = false;
        const QString username = bodyField(r, "username", given);
        // Stored only when it was sent, so a camera without a username has no such key. The stream
        // type below is written in any case, if need be as an empty string.
        if (given)
            row["username"] = cs(username.left(kMaxText));
        row["streamType"] = cs(bodyText(r, "streamType").left(kMaxText));
        row["isActive"] = true;
        row["isAlive"] = false;
        row["createdDate"] = cs(Clock::instance().now().toUTC().toString(Qt::ISODate));
        mine.push_back(row);
        return DevServer::ok(row);
    });

    dev.backend().route("PUT", "/cameras/update", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // The camera is named in the query; the body holds only the new values.
        Json* row = cameraRow(dev, *me, queryText(r, QStringLiteral("cameraId")));
        if (!row)
            return DevServer::fail(404, QStringLiteral("Camera not found"));
        const QString name = bodyText(r, "name").trimmed();
        if (name.isEmpty() || name.size() > kMaxText)
            return DevServer::fail(400, QStringLiteral("A camera needs a name"));
        // The name is stored under the key the row already uses.
        (*row)[row->contains("Name") ? "Name" : "name"] = cs(name);
        // A field that is missing or null keeps its stored value, while an empty string overwrites
        // it.
        for (const char* key : {"ip", "username", "streamType"}) {
            bool given = false;
            const QString value = bodyField(r, key, given);
            if (given)
                (*row)[key] = cs(value.left(kMaxText));
        }
        (*row)["modifiedDate"] = cs(Clock::instance().now().toUTC().toString(Qt::ISODate));
        return DevServer::ok(*row);
    });

    dev.backend().route("DELETE", "/cameras/delete", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        const QString id = queryText(r, QStringLiteral("cameraId"));
        Json& mine = camerasOf(dev, *me);
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            if (cameraIdOf(*it) == id) {
                // Erasing invalidates the iterator, so the route answers at once instead of going
                // on with the loop.
                mine.erase(it);
                return DevServer::ok(nullptr, QStringLiteral("Camera deleted"));
            }
        }
        return DevServer::fail(404, QStringLiteral("Camera not found"));
    });

    // The device settings of a camera: its automatic firmware update window.
    dev.backend().route("PUT", "/cameras/updateAutoUpdate", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // This route receives the camera's id under the name "deviceId".
        Json* row = cameraRow(dev, *me, queryText(r, QStringLiteral("deviceId")));
        if (!row)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        // The helper checks the body and writes to the stored row itself, so nothing has to be
        // saved here afterwards.
        if (!storeAutoUpdateWindow(r, *row))
            return DevServer::fail(400, QStringLiteral("AutoUpdateEnabled and an hour 0..23 are required"));
        return DevServer::ok();
    });

    dev.backend().route("GET", "/cameras/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // "/cameras/<id>/stream-url"
        const QStringList parts = r.path.split(QLatin1Char('/'));
        // The leading slash yields an empty first part: "/cameras/abc/stream-url" splits into "",
        // "cameras", "abc" and "stream-url", which makes four parts with the id at index 2.
        if (parts.size() != 4 || parts[3].compare(QLatin1String("stream-url"), Qt::CaseInsensitive) != 0)
            return DevServer::fail(404, QStringLiteral("Not found"));
        const Json* row = cameraRow(dev, *me, parts[2]);
        if (!row)
            return DevServer::fail(404, QStringLiteral("Camera not found"));
        const CameraItem camera = CameraItem::fromMap(*row);
        // A known camera of another kind, or one without an address, is not an error: it gets a
        // successful answer with a null address, while an unknown id gets 404 above.
        if (camera.isIp() && !camera.ip.isEmpty())
            return DevServer::ok(Json{{"URL", cs(QStringLiteral("rtsp://") + camera.ip + QStringLiteral(":554/"))}});
        return DevServer::ok(Json{{"url", nullptr}});
    });

    dev.backend().route("POST", "/cameras/local/upsert", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = cameraCaller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // Stays null when the body is not an object or has no "cameras", and the next check turns
        // that into a 400. An empty list passes and changes no camera row.
        const Json* list = r.json.is_object() && r.json.contains("cameras") ? &r.json["cameras"] : nullptr;
        if (!list || !list->is_array() || list->size() > 16)
            return DevServer::fail(400, QStringLiteral("Expected a list of cameras"));
        Json& mine = camerasOf(dev, *me);
        QStringList registered;
        for (const Json& entry : *list) {
            const CameraItem webcam = CameraItem::fromMap(entry);
            if (webcam.localDeviceId.isEmpty() || webcam.hostDeviceId.isEmpty() ||
                webcam.localDeviceId.size() > kMaxText || webcam.hostDeviceId.size() > kMaxText)
                return DevServer::fail(400, QStringLiteral("A webcam needs its device and host ids"));
            // Built from the host and device ids alone, so the same webcam gets the same id each
            // time its computer registers it. The separator keeps "ab" with "c" apart from "a"
            // with "bc".
            QString id = QStringLiteral("local-") +
                QString::fromLatin1(QCryptographicHash::hash(
                                        (webcam.hostDeviceId + QLatin1Char('|') + webcam.localDeviceId).toUtf8(),
                                        QCryptographicHash::Sha1)
                                        .toHex()
                                        .left(12));
            // A webcam the account already has a record of (a demo record
            // among them) keeps that record.
            for (const Json& known : mine) {
                const CameraItem k = CameraItem::fromMap(known);
                // Compared by device and host instead of by id, because a demo record's id does
                // not follow the hash pattern above. Without this the same webcam could be listed
                // twice.
                if (k.isLocal() && k.hostDeviceId == webcam.hostDeviceId && k.localDeviceId == webcam.localDeviceId) {
                    id = k.id;
                    break;
                }
            }
            // The row is built afresh from the request, and being registered counts as being
            // alive.
            Json row{{"cameraId", cs(id)},
                     {"name", cs(webcam.name.left(kMaxText))},
                     {"cameraType", "local"},
                     {"localDeviceId", cs(webcam.localDeviceId)},
                     {"localLabel", cs(webcam.localLabel.left(kMaxText))},
                     {"localIndex", webcam.localIndex ? Json(*webcam.localIndex) : Json(nullptr)},
                     {"hostDeviceId", cs(webcam.hostDeviceId)},
                     {"hostDeviceName", cs(webcam.hostDeviceName.left(kMaxText))},
                     {"isActive", true},
                     {"isAlive", true}};
            // A webcam registered again keeps the name the account gave it.
            if (Json* existing = cameraRow(dev, *me, id)) {
                // The old name has to be read before the row is replaced below. An empty old name
                // gives way to the one just sent.
                const CameraItem before = CameraItem::fromMap(*existing);
                if (!before.name.isEmpty())
                    row["name"] = cs(before.name);
                *existing = row;
            } else if (mine.size() < kMaxCameras)
                mine.push_back(row);
            // Collects the id finally used, which may be that of an older record, for the sharing
            // step after the loop.
            registered << id;
        }
        // Mia Chen may watch the demo account's webcams ("show me your camera").
        shareWebcamsWithDemoPeer(dev, *me, registered);
        return DevServer::ok(nullptr);
    });

    // Both objects take the server as their QObject parent, which deletes them, so no pointer is
    // kept here.
    new CameraRelay(dev);
    new CameraFrames(dev);
});
}  // namespace camera_routes

}  // namespace casoru::devserver
