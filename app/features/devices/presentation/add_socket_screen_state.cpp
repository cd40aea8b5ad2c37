#include "app/features/devices/presentation/add_socket_screen_state.h"

#include <algorithm>
#include <limits>

#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/device_services.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/json_text.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

std::optional<int> positiveInt(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

// The plug's socket count as the backend records it, under "socketCount".
std::optional<int> recordedCount(const QList<Json>& plugs, const QString& extensionId)
{
    for (const Json& plug : plugs) {
        const Json* id = jsontext::entry(plug, "deviceId", "Id");
        if (jsontext::textOf(id ? *id : Json()).value_or(QString()) != extensionId)
            continue;
        const Json* count = jsontext::entry(plug, "socketCount", "SocketCount");
        if (!count)
            return std::nullopt;
        if (count->is_number_integer()) {
            const qint64 n = count->get<qint64>();
            return n > 0 && n <= std::numeric_limits<int>::max() ? std::optional<int>(static_cast<int>(n))
                                                                 : std::nullopt;
        }
        if (count->is_string())
            return positiveInt(QString::fromStdString(count->get<std::string>()));
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<QString> userIdNow()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

}  // namespace

AddSocketScreenState::AddSocketScreenState(QObject* parent) : QObject(parent), hub_(SignalRService::create(this)) {}

AddSocketScreenState::~AddSocketScreenState() = default;

const QStringList& AddSocketScreenState::iconKeys()
{
    static const QStringList keys{QStringLiteral("icon_default"),    QStringLiteral("fan"),
                                  QStringLiteral("lamp-table"),      QStringLiteral("lamp-wall"),
                                  QStringLiteral("lamp-pendant"),    QStringLiteral("light-strip"),
                                  QStringLiteral("air-conditioner"), QStringLiteral("radiator"),
                                  QStringLiteral("kettle"),          QStringLiteral("coffee-maker"),
                                  QStringLiteral("toaster"),         QStringLiteral("blender"),
                                  QStringLiteral("juicer"),          QStringLiteral("humidifier"),
                                  QStringLiteral("radio"),           QStringLiteral("lock"),
                                  QStringLiteral("camera"),          QStringLiteral("power"),
                                  QStringLiteral("switch")};
    return keys;
}

std::optional<int> AddSocketScreenState::coerceCount(const Json& value)
{
    if (value.is_number_integer()) {
        const qint64 n = value.get<qint64>();
        return n > 0 && n <= std::numeric_limits<int>::max() ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!(d >= 1.0) || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    if (value.is_string())
        return positiveInt(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

void AddSocketScreenState::readArguments(const QVariant& arguments)
{
    arguments_ = arguments;
    const QVariant plain = plainRouteArgument(arguments);
    const QVariantMap map = plain.typeId() == QMetaType::QVariantMap ? plain.toMap() : QVariantMap();
    extensionId_ = map.value(QStringLiteral("extensionId")).toString();
    deviceName_ = map.value(QStringLiteral("deviceName")).toString();
    const QVariant expected = map.value(QStringLiteral("expectedSocketCount"));
    Json value;
    switch (expected.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: value = expected.toLongLong(); break;
    case QMetaType::Double:
    case QMetaType::Float: value = expected.toDouble(); break;
    case QMetaType::QString: value = expected.toString().toStdString(); break;
    default: break;
    }
    expected_ = coerceCount(value);
    if (expected_)
        maximum_ = expected_;
    emit changed();
}

void AddSocketScreenState::setArguments(const QVariant& arguments)
{
    readArguments(arguments);
    spawnGuarded(initDefaults(QPointer(this)), QStringLiteral("addSocket.defaults"));
}

QCoro::Task<> AddSocketScreenState::openNow(QVariant arguments)
{
    readArguments(arguments);
    return initDefaults(QPointer(this));
}

QString AddSocketScreenState::title() const
{
    return deviceName_.isEmpty() ? QStringLiteral("Add Socket") : QStringLiteral("Add Socket \u2013 ") + deviceName_;
}

QString AddSocketScreenState::pinHint() const
{
    return maximum_ ? QStringLiteral("Max sockets: %1 (auto-assigned)").arg(*maximum_)
                    : QStringLiteral("Auto-assigned");
}

QString AddSocketScreenState::buttonLabel() const
{
    if (submitting_)
        return QStringLiteral("Adding\u2026");
    if (loading_)
        return QStringLiteral("Loading\u2026");
    return QStringLiteral("Add Socket");
}

void AddSocketScreenState::setSocketName(const QString& v)
{
    if (v == socketName_)
        return;
    socketName_ = v;
    emit fieldsChanged();
}

void AddSocketScreenState::setPinText(const QString& v)
{
    if (v == pinText_)
        return;
    pinText_ = v;
    emit fieldsChanged();
}

void AddSocketScreenState::setIconKey(const QString& v)
{
    if (v == iconKey_)
        return;
    iconKey_ = v;
    emit fieldsChanged();
}

QString AddSocketScreenState::selectedIcon() const
{
    if (iconKey_.isEmpty() || iconKey_ == QLatin1String("default"))
        return QStringLiteral("icon_default");
    return iconKey_;
}

void AddSocketScreenState::setProgress()
{
    progress_ = maximum_ ? QStringLiteral("%1/%2 configured").arg(configured_).arg(*maximum_)
                         : QStringLiteral("%1 configured").arg(configured_);
}

void AddSocketScreenState::goHome()
{
    if (NavigatorState* navigator = NavigatorState::root())
        navigator->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
}

// --- the defaults ----------------------------------------------------------------

QCoro::Task<> AddSocketScreenState::initDefaults(QPointer<AddSocketScreenState> self)
{
    if (!self || self->extensionId_.isEmpty())
        co_return;
    const QString extensionId = self->extensionId_;
    self->loading_ = true;
    emit self->changed();

    std::optional<int> existing;
    QString userId;
    try {
        userId = co_await userIdNow();
        const QList<SocketItem> sockets = co_await SocketsService::getByExtensionId(userId, extensionId);
        existing = static_cast<int>(sockets.size());
    } catch (...) {
        existing.reset();  // the form keeps its start values
    }
    std::optional<int> recorded;
    if (existing) {
        try {
            const QList<Json> plugs = co_await ApiClient::getExtensionsByUser(userId);
            recorded = recordedCount(plugs, extensionId);
        } catch (...) {
            recorded.reset();
        }
    }
    if (!self)
        co_return;
    if (!existing) {
        self->loading_ = false;
        emit self->changed();
        co_return;
    }
    std::optional<int> combined = self->maximum_;
    if (recorded)
        combined = combined ? std::max(*combined, *recorded) : *recorded;
    if (!combined && (*existing == 2 || *existing == 4))
        combined = *existing;
    self->configured_ = *existing;
    self->maximum_ = std::max(combined.value_or(2), *existing);
    self->setProgress();
    if (self->configured_ >= *self->maximum_) {
        MessageService::show(QStringLiteral("Maximum of %1 sockets reached").arg(*self->maximum_));
        self->loading_ = false;
        emit self->changed();
        self->goHome();
        co_return;
    }
    self->pinText_ = QString::number(std::clamp(*existing + 1, 1, *self->maximum_));
    self->loading_ = false;
    emit self->fieldsChanged();
    emit self->changed();
}

// --- adding a socket ------------------------------------------------------------------

void AddSocketScreenState::submit()
{
    spawnGuarded(submitNow(), QStringLiteral("addSocket.submit"));
}

QCoro::Task<> AddSocketScreenState::submitNow()
{
    return doSubmit(QPointer(this));
}

QCoro::Task<> AddSocketScreenState::restartPlug(QPointer<SignalRService> hub, QString extensionId)
{
    // The socket exists whatever happens here: a plug that misses the restart
    // picks it up on its next start.
    try {
        if (hub && !hub->isConnected()) {
            AliveCallback ignoreAlive = [](const QString&, bool) {};
            SocketCallback ignoreSocket = [](const QString&, const QString&, bool) {};
            auto connecting = hub->connect(std::move(ignoreAlive), std::move(ignoreSocket));
            co_await connecting;
        }
        if (hub && hub->isConnected())
            co_await hub->restartDeviceRequest(extensionId);
    } catch (...) {
    }
}

QCoro::Task<> AddSocketScreenState::doSubmit(QPointer<AddSocketScreenState> self)
{
    if (!self || self->submitting_)
        co_return;
    const QString name = self->socketName_.trimmed();
    if (name.isEmpty()) {
        MessageService::show(QStringLiteral("Enter a socket name"));
        co_return;
    }
    const std::optional<int> maximum = self->maximum_;
    if (maximum && self->configured_ >= *maximum) {
        MessageService::show(QStringLiteral("Maximum sockets reached"));
        co_return;
    }
    QString pin = self->pinText_.trimmed();
    if (pin.isEmpty())
        pin = QStringLiteral("1");
    // A pin that is no whole number would reach the plug as a socket it cannot drive.
    const std::optional<int> pinNumber = positiveInt(pin);
    if (maximum && (!pinNumber || *pinNumber > *maximum)) {
        MessageService::show(QStringLiteral("Pin must be between 1 and %1").arg(*maximum));
        co_return;
    }
    if (!maximum && !pinNumber) {
        MessageService::show(QStringLiteral("Pin must be a whole number of 1 or more"));
        co_return;
    }
    self->submitting_ = true;
    emit self->changed();
    const QString extensionId = self->extensionId_;
    const QString icon = self->iconKey_;
    const int before = self->configured_;

    bool added = true;
    QString userId;
    try {
        userId = co_await userIdNow();
        co_await SocketsService::add(userId, extensionId, icon, pin, name);
    } catch (...) {
        added = false;
    }
    if (!added) {
        MessageService::show(QStringLiteral("Add socket failed"));
        if (self) {
            self->submitting_ = false;
            emit self->changed();
        }
        co_return;
    }
    if (self)
        co_await restartPlug(QPointer<SignalRService>(self->hub_), extensionId);
    std::optional<int> counted;
    try {
        const QList<SocketItem> sockets = co_await SocketsService::getByExtensionId(userId, extensionId);
        counted = static_cast<int>(sockets.size());
    } catch (...) {
        counted.reset();
    }
    if (!self)
        co_return;
    self->configured_ = counted.value_or(before + 1);
    if (maximum && self->configured_ >= *maximum) {
        self->setProgress();
        self->submitting_ = false;
        emit self->changed();
        MessageService::show(QStringLiteral("All sockets configured"));
        self->goHome();
        co_return;
    }
    self->socketName_.clear();
    const int next = std::max(1, self->configured_ + 1);
    self->pinText_ = QString::number(maximum ? std::min(next, *maximum) : next);
    self->setProgress();
    self->submitting_ = false;
    emit self->fieldsChanged();
    emit self->changed();
    MessageService::show(QStringLiteral("Socket added. Add the next one."));
}

}  // namespace casoru
