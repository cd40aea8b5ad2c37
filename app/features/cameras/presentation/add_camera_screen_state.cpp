/*
 * Backs the page that adds cameras: it holds the form fields and tab, and joins the webcams found
 * on this computer with the account's saved local cameras. QML calls the plain methods, which
 * start a coroutine through spawnGuarded, and the matching Now method does the work. Those
 * coroutines copy what they need into locals before they suspend and test a QPointer to the object
 * before touching members again. Saving, renaming and deleting end in reloadNow, which refills
 * detected_ and saved_ from the account and the webcam broker, so neither is edited in place.
 */
#include "app/features/cameras/presentation/add_camera_screen_state.h"

#include <QVariantMap>

#include <algorithm>
#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

const QString kAddCameraDoneRoute = QStringLiteral("/dashboard/cameras");

// Rethrows the stored exception to learn its type, so e must not be null; saveNow calls this only
// once it holds a failure. Handlers are tried in order, so the one for ApiException has to stay
// ahead of the general one.
QString addCameraFailureText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const ApiException& api) {
        return api.toString();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A session without a user id gives an empty string. saveNow and removeNow stop on that without a
// notice, while the other operations pass it on to the service.
QCoro::Task<QString> addCameraUserId()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

// This computer's webcams as the one owner of the webcams lists them, so the
// list is the one every other consumer sees.
QList<CameraItem> addCameraDetectedWebcams()
{
    QList<VideoInput> inputs;
    for (const peer::MediaDeviceInfo& cam : ServiceRegistry::current().get<WebcamBroker>().cameras()) {
        // The broker's list can hold other kinds of media device; only video inputs are passed on
        // as webcams.
        if (cam.kind == QLatin1String("videoinput"))
            inputs.append(VideoInput{cam.deviceId, cam.label});
    }
    return CamerasService::localWebcamsOf(inputs);
}

}  // namespace

AddCameraScreenState::AddCameraScreenState(QObject* parent) : QObject(parent) {}

AddCameraScreenState::~AddCameraScreenState() = default;

QObject* AddCameraScreenState::route() const
{
    return route_.data();
}

// An object that is not a Route is stored as null, and toCameras then navigates by name alone.
// route_ is a QPointer, so it also becomes null when the route is destroyed.
void AddCameraScreenState::setRoute(QObject* route)
{
    route_ = qobject_cast<Route*>(route);
    emit routeChanged();
}

void AddCameraScreenState::setCurrentTab(int tab)
{
    // The tabs are 0 to 2. A value such as 3 or -1 leaves the current tab as it is and emits
    // nothing.
    if (tab == currentTab_ || tab < 0 || tab > 2)
        return;
    currentTab_ = tab;
    emit currentTabChanged();
}

void AddCameraScreenState::setName(const QString& v)
{
    // An unchanged value emits nothing, which keeps a two-way binding from looping. The form
    // fields share fieldsChanged, so editing one makes QML read the others again too.
    if (v == name_)
        return;
    name_ = v;
    emit fieldsChanged();
}

void AddCameraScreenState::setAddress(const QString& v)
{
    if (v == address_)
        return;
    address_ = v;
    emit fieldsChanged();
}

void AddCameraScreenState::setUsername(const QString& v)
{
    if (v == username_)
        return;
    username_ = v;
    emit fieldsChanged();
}

void AddCameraScreenState::setPassword(const QString& v)
{
    if (v == password_)
        return;
    password_ = v;
    emit fieldsChanged();
}

void AddCameraScreenState::setStreamType(const QString& v)
{
    // The match is exact and case-sensitive: "rtsp" is ignored and the previous type stays.
    if (v == streamType_ || !streamTypes().contains(v))
        return;
    streamType_ = v;
    emit fieldsChanged();
}

QStringList AddCameraScreenState::streamTypes()
{
    return {QStringLiteral("RTSP"), QStringLiteral("HLS")};
}

// Walks the detected webcams and works out the saved flag on each read, so localChanged has to
// follow a change to either container. With a and b detected and b and c saved, the rows are a
// (false) and b (true); c has no row, as it is not attached here.
QVariantList AddCameraScreenState::webcams() const
{
    QVariantList out;
    for (const CameraItem& cam : detected_) {
        out.append(QVariantMap{{QStringLiteral("deviceId"), cam.localDeviceId},
                               {QStringLiteral("name"), cam.name},
                               {QStringLiteral("saved"), saved_.contains(cam.localDeviceId)}});
    }
    return out;
}

QString AddCameraScreenState::savedName(const QString& deviceId) const
{
    const auto it = saved_.constFind(deviceId);
    return it == saved_.constEnd() ? QString() : it->name;
}

// QML calls this once the element's initial properties are set, which starts the first load. An
// object created from C++ loads nothing until reload is called.
void AddCameraScreenState::componentComplete()
{
    reload();
}

void AddCameraScreenState::reload()
{
    // The lambda holds a QPointer instead of a bare this, so a page that is already gone is
    // skipped. The other starters below follow the same pattern, and take their string arguments
    // by value because the caller's references may not outlive the call.
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->reloadNow();
        },
        "cameras.add.load");
}

void AddCameraScreenState::add()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->addNow();
        },
        "cameras.add.ip");
}

void AddCameraScreenState::save(const QString& deviceId)
{
    spawnGuarded(
        [self = QPointer(this), deviceId]() -> QCoro::Task<> {
            if (self)
                co_await self->saveNow(deviceId);
        },
        "cameras.add.save");
}

void AddCameraScreenState::rename(const QString& deviceId, const QString& newName)
{
    spawnGuarded(
        [self = QPointer(this), deviceId, newName]() -> QCoro::Task<> {
            if (self)
                co_await self->renameNow(deviceId, newName);
        },
        "cameras.add.rename");
}

void AddCameraScreenState::remove(const QString& deviceId)
{
    spawnGuarded(
        [self = QPointer(this), deviceId]() -> QCoro::Task<> {
            if (self)
                co_await self->removeNow(deviceId);
        },
        "cameras.add.delete");
}

void AddCameraScreenState::back()
{
    toCameras();
}

void AddCameraScreenState::toCameras()
{
    NavigatorState* nav = AppNavigator::key();
    if (!nav)
        return;
    // With a live route, that exact entry is handed over for replacement; without one, the
    // navigator gets only the name of the destination.
    if (route_)
        nav->replaceRoute(route_, kAddCameraDoneRoute);
    else
        nav->pushReplacementNamed(kAddCameraDoneRoute);
}

QCoro::Task<> AddCameraScreenState::reloadNow()
{
    QPointer<AddCameraScreenState> self(this);
    // Raised before the first suspension, so the view can show loading at once. Both results are
    // gathered in locals, so the old list stays readable until the new one is complete.
    loadingLocal_ = true;
    emit localChanged();
    QList<CameraItem> detected;
    QHash<QString, CameraItem> saved;
    bool listed = false;
    try {
        const QString userId = co_await addCameraUserId();
        const QList<CameraItem> cameras = co_await CamerasService::list(userId);
        for (const CameraItem& cam : cameras) {
            // A later record of the same webcam wins.
            if (cam.isLocal() && !cam.localDeviceId.isEmpty())
                saved.insert(cam.localDeviceId, cam);
        }
        detected = addCameraDetectedWebcams();
        listed = true;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] could not load the local cameras: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Without the account's list nothing can be said about what is saved, so
    // no webcam is offered.
    detected_ = listed ? detected : QList<CameraItem>();
    // After a failed load saved_ keeps its earlier content, so savedName still answers, while
    // webcams() is empty because it walks detected_.
    if (listed)
        saved_ = saved;
    loadingLocal_ = false;
    emit localChanged();
}

QCoro::Task<> AddCameraScreenState::addNow()
{
    // Name and address are checked after trimming, so a name of blanks counts as missing. The
    // check stands before adding_ is raised, so a rejected form leaves the flag untouched.
    const QString name = name_.trimmed();
    const QString address = address_.trimmed();
    if (name.isEmpty() || address.isEmpty()) {
        MessageService::show(QStringLiteral("Name and IP are required."));
        co_return;
    }
    // A second press while a request is running ends here. The flag is set before the first
    // co_await, so no other call on this thread can slip in between the test and the set.
    if (adding_)
        co_return;
    QPointer<AddCameraScreenState> self(this);
    adding_ = true;
    emit addingChanged();
    const QString user = username_.trimmed();
    // No user name: none is sent at all.
    std::optional<QString> username;
    if (!user.isEmpty())
        username = user;
    // The password goes as typed: blanks may belong to it.
    const QString password = password_;
    // Copied, like the other fields, before suspending: edits made while the request runs do not
    // alter what is sent.
    const QString streamType = streamType_;
    bool added = false;
    try {
        const QString userId = co_await addCameraUserId();
        co_await CamerasService::create(address, name, password, streamType, userId, username);
        added = true;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] adding a camera failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (added) {
        MessageService::show(QStringLiteral("Camera added successfully."));
        adding_ = false;
        emit addingChanged();
        toCameras();
        co_return;
    }
    // The fields are left as they were, so the user can correct them and try again.
    MessageService::show(QStringLiteral("Failed to add camera"));
    adding_ = false;
    emit addingChanged();
}

// The id is taken by value because a coroutine's reference parameter could dangle after the first
// suspension; the same holds for renameNow and removeNow.
QCoro::Task<> AddCameraScreenState::saveNow(QString deviceId)
{
    QPointer<AddCameraScreenState> self(this);
    const auto it = std::find_if(detected_.cbegin(), detected_.cend(),
                                 [&](const CameraItem& c) { return c.localDeviceId == deviceId; });
    if (deviceId.isEmpty() || it == detected_.cend())
        co_return;
    // syncLocal takes a list, so the one webcam is wrapped in it. It is copied before the first
    // co_await because a reload in the meantime replaces detected_ and would invalidate the
    // iterator.
    QList<CameraItem> webcam;
    webcam.append(*it);
    const QString userId = co_await addCameraUserId();
    if (!self || userId.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        const QString hostId = HostDeviceIdentity::deviceId();
        const QString hostName = HostDeviceIdentity::deviceName();
        co_await CamerasService::syncLocal(userId, webcam, hostId, hostName);
    } catch (...) {
        // The exception is kept and turned into a notice further down, after the check that the
        // page still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        MessageService::show(QStringLiteral("Failed to save local camera: ") + addCameraFailureText(failure));
        co_return;
    }
    // The list is refreshed before the notice appears. reloadNow can suspend, so the page has to
    // be checked once more afterwards.
    co_await reloadNow();
    if (self)
        MessageService::show(QStringLiteral("Local camera saved"));
}

QCoro::Task<> AddCameraScreenState::renameNow(QString deviceId, QString newName)
{
    QPointer<AddCameraScreenState> self(this);
    const auto it = saved_.constFind(deviceId);
    if (it == saved_.constEnd())
        co_return;
    // A copy, since a reload during the awaits below would replace saved_ and leave the iterator
    // invalid.
    const CameraItem camera = *it;
    const QString trimmed = newName.trimmed();
    // A blank name keeps the current one, and the update is still sent: " Door " becomes "Door",
    // while "  " sends camera.name.
    const QString name = trimmed.isEmpty() ? camera.name : trimmed;
    bool ok = false;
    try {
        const QString userId = co_await addCameraUserId();
        co_await CamerasService::update(camera.id, name, userId);
        ok = true;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] renaming a local camera failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (!ok) {
        MessageService::show(QStringLiteral("Update failed"));
        co_return;
    }
    co_await reloadNow();
    if (self)
        MessageService::show(QStringLiteral("Local camera updated"));
}

QCoro::Task<> AddCameraScreenState::removeNow(QString deviceId)
{
    QPointer<AddCameraScreenState> self(this);
    const auto it = saved_.constFind(deviceId);
    if (it == saved_.constEnd())
        co_return;
    const CameraItem camera = *it;
    const QString userId = co_await addCameraUserId();
    if (!self || userId.isEmpty())
        co_return;
    bool ok = false;
    try {
        // The service is given the id of the account's record, not the webcam's device id by which
        // saved_ is keyed.
        co_await CamerasService::remove(userId, camera.id);
        ok = true;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] deleting a local camera failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (!ok) {
        MessageService::show(QStringLiteral("Delete failed"));
        co_return;
    }
    co_await reloadNow();
    if (self)
        MessageService::show(QStringLiteral("Local camera deleted"));
}

}  // namespace casoru
