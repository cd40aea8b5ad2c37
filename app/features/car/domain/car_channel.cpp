#include "app/features/car/domain/car_channel.h"

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/messages/data/chat_service.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_runner.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/spoken_text.h"
#include "engine/method_channel.h"

namespace casoru {

namespace {

using Json = CarChannel::Json;

const engine::Value* arg(const engine::Value& arguments, const char* key)
{
    return arguments.isMap() ? arguments.find(key) : nullptr;
}

// Only the boolean true switches on; the text "true" does not.
bool isOn(const engine::Value& arguments)
{
    const engine::Value* v = arg(arguments, "on");
    return v && v->isBool() && v->asBool();
}

Json okSpoken(bool ok, const QString& spoken)
{
    Json out = Json::object();
    out["ok"] = ok;
    out["spoken"] = spoken.toStdString();
    return out;
}

QString currentUserId(const SessionRecord& session)
{
    return session.userId.value_or(QString());
}

}  // namespace

CarChannel::CarChannel(IotCommandService& devices, ShortcutStore& shortcuts, ShortcutRunner& runner, QObject* parent)
    : QObject(parent), devices_(devices), shortcuts_(shortcuts), runner_(runner), home_(devices)
{
    connect(&AccountStore::activeChanged(), &ActiveAccountNotifier::valueChanged, this, [this] { forget(); });
}

CarChannel& CarChannel::instance()
{
    return ServiceRegistry::current().get<CarChannel>();
}

QString CarChannel::textOf(const engine::Value* value)
{
    if (!value || value->isNull())
        return {};
    if (value->isString())
        return QString::fromStdString(value->asString());
    if (value->isBool())
        return value->asBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value->isInt())
        return QString::number(value->asInt());
    if (value->isReal())
        return QString::number(value->asReal());
    return value->toVariant().toString();
}

QString CarChannel::argText(const engine::Value& arguments)
{
    if (arguments.isMap())
        return textOf(arguments.find("text"));
    return textOf(&arguments);
}

engine::Value CarChannel::toValue(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::object: {
        engine::ValueMap map;
        for (const auto& [key, value] : json.items())
            map.emplace_back(engine::Value(key), toValue(value));
        return engine::Value(std::move(map));
    }
    case Json::value_t::array: {
        engine::ValueList list;
        for (const Json& value : json)
            list.push_back(toValue(value));
        return engine::Value(std::move(list));
    }
    case Json::value_t::boolean: return engine::Value(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return engine::Value(json.get<std::int64_t>());
    case Json::value_t::number_float: return engine::Value(json.get<double>());
    case Json::value_t::string: return engine::Value(json.get<std::string>());
    default: return engine::Value();
    }
}

void CarChannel::forget()
{
    history_.clear();
    roomId_.reset();
}

QCoro::Task<> CarChannel::followAccount()
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString user = currentUserId(session);
    if (user != owner_) {
        forget();
        owner_ = user;
    }
}

bool CarChannel::recordTurn(const QString& role, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    history_.append({role, trimmed});
    while (history_.size() > kMaxTurns)
        history_.removeFirst();
    return true;
}

QCoro::Task<Json> CarChannel::handle(QString method, engine::Value arguments)
{
    co_await followAccount();
    if (method == QLatin1String("handleUtterance")) {
        const IotCommandResult r = co_await devices_.handleUtterance(argText(arguments));
        co_return okSpoken(r.ok, r.spoken);
    }
    if (method == QLatin1String("ask")) {
        Json out = co_await ask(argText(arguments));
        co_return out;
    }
    if (method == QLatin1String("setSocket")) {
        Json out =
            co_await setSocket(textOf(arg(arguments, "device")), textOf(arg(arguments, "socket")), isOn(arguments));
        co_return out;
    }
    if (method == QLatin1String("setAll")) {
        const bool on = isOn(arguments);
        co_await devices_.loadDevices();
        const IotCommandResult r = co_await devices_.executeOnAll(on);
        co_return okSpoken(r.ok, r.spoken);
    }
    if (method == QLatin1String("runShortcut")) {
        const QString id = textOf(arg(arguments, "id"));
        if (id.isEmpty())
            co_return okSpoken(false, QStringLiteral("No shortcut was specified."));
        const ShortcutRunResult r = co_await runner_.runById(id, {.announce = false, .showBanner = false});
        co_return okSpoken(r.ok, r.spoken);
    }
    if (method == QLatin1String("listShortcuts")) {
        const QList<UserShortcut> list = co_await shortcuts_.load(true);
        Json items = Json::array();
        for (const UserShortcut& s : list)
            items.push_back(Json{{"id", s.id.toStdString()}, {"name", s.name.toStdString()}});
        Json out = Json::object();
        out["shortcuts"] = std::move(items);
        co_return out;
    }
    if (method == QLatin1String("listDevices")) {
        co_await devices_.loadDevices(true);
        Json items = Json::array();
        for (const ExtensionModel& plug : devices_.devices()) {
            for (const SocketModel& s : plug.sockets) {
                Json item = Json::object();
                item["device"] = plug.deviceName.toStdString();
                item["socket"] = s.name.toStdString();
                item["on"] = s.status;
                item["alive"] = plug.isAlive;
                item["icon"] = s.icon.value_or(QString()).toStdString();
                items.push_back(std::move(item));
            }
        }
        Json out = Json::object();
        out["devices"] = std::move(items);
        out["connectivity"] = CarHomeOverview::connMode().toStdString();
        co_return out;
    }
    if (method == QLatin1String("listClimate")) {
        Json sensors = co_await home_.loadClimate();
        Json out = Json::object();
        out["sensors"] = std::move(sensors);
        out["connectivity"] = CarHomeOverview::connMode().toStdString();
        co_return out;
    }
    if (method == QLatin1String("summary")) {
        Json out = co_await home_.homeSummary();
        co_return out;
    }
    if (method == QLatin1String("overview")) {
        Json out = co_await home_.overview();
        co_return out;
    }
    if (method == QLatin1String("assistantHistory")) {
        Json turns = Json::array();
        for (const Turn& t : history_)
            turns.push_back(Json{{"role", t.role.toStdString()}, {"text", t.text.toStdString()}});
        Json out = Json::object();
        out["turns"] = std::move(turns);
        co_return out;
    }
    if (method == QLatin1String("recordAssistantTurn")) {
        const QString role = textOf(arg(arguments, "role"));
        const QString text = textOf(arg(arguments, "text"));
        // The caller is not known: it may add only the two parts of the
        // conversation, never a turn that reads as an instruction.
        if (!text.trimmed().isEmpty() && role != QLatin1String("user") && role != QLatin1String("assistant"))
            throw std::invalid_argument("A turn's role is \"user\" or \"assistant\"");
        recordTurn(role, text);
        co_return Json::object();
    }
    if (method == QLatin1String("connMode")) {
        Json out = Json::object();
        out["mode"] = CarHomeOverview::connMode().toStdString();
        co_return out;
    }
    if (method == QLatin1String("initiateCall")) {
        Json out = co_await initiateCall(textOf(arg(arguments, "contact")));
        co_return out;
    }
    throw UnknownCarMethod(method);
}

QCoro::Task<Json> CarChannel::setSocket(QString device, QString socket, bool on)
{
    co_await devices_.loadDevices();
    const QList<ExtensionModel> plugs = devices_.devices();
    for (const ExtensionModel& plug : plugs) {
        if (plug.deviceName != device)
            continue;
        for (const SocketModel& s : plug.sockets) {
            if (s.name == socket) {
                const IotCommandResult r = co_await devices_.executeOnSocket(plug, s, on);
                co_return okSpoken(r.ok, r.spoken);
            }
        }
    }
    co_return okSpoken(false, QStringLiteral("Device not found."));
}

QCoro::Task<Json> CarChannel::ask(QString text)
{
    if (text.trimmed().isEmpty()) {
        Json out = okSpoken(false, QStringLiteral("I did not catch that."));
        out["source"] = "none";
        co_return out;
    }
    recordTurn(QStringLiteral("user"), text);
    if (IotCommandService::looksLikeDeviceIntent(text)) {
        const IotCommandResult r = co_await devices_.handleUtterance(text);
        recordTurn(QStringLiteral("assistant"), r.spoken);
        Json out = okSpoken(r.ok, r.spoken);
        out["source"] = "device";
        co_return out;
    }
    const std::optional<QString> answer = co_await askAssistant(text);
    const QString spoken = answer.value_or(QStringLiteral("I could not reach the assistant. Please try again."));
    recordTurn(QStringLiteral("assistant"), spoken);
    Json out = okSpoken(answer.has_value(), spoken);
    out["source"] = "ai";
    co_return out;
}

QCoro::Task<std::optional<QString>> CarChannel::askAssistant(QString question)
{
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = currentUserId(session);
        if (userId.isEmpty())
            co_return std::nullopt;
        const QString owner = owner_;
        const ChatSendResult sent =
            co_await ChatService::sendMessageMeta(question, userId, roomId_.value_or(QString()));
        // An answer for an account that is no longer signed in names no room
        // of the current one.
        if (!sent.chatRoom.id.isEmpty() && owner == owner_)
            roomId_ = sent.chatRoom.id;
        QString last;
        bool any = false;
        for (const ChatMessage& m : sent.chatRoom.messages) {
            if (m.role == QLatin1String("assistant")) {
                last = m.text;
                any = true;
            }
        }
        last = last.trimmed();
        if (!any || last.isEmpty())
            co_return std::nullopt;
        QString spoken = concise(last, kSpokenMax, kSpokenMinCut);
        const QString provider = sent.resolvedProviderName.value_or(QString());
        if (sent.usedFallback && !provider.isEmpty())
            spoken += QStringLiteral(" (via ") + provider + QLatin1Char(')');
        co_return spoken;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<Json> CarChannel::initiateCall(QString contact)
{
    contact = contact.trimmed();
    if (contact.isEmpty())
        co_return okSpoken(false, QStringLiteral("I did not catch who to call."));
    // The assistant places the call from the question itself; the service
    // reads no other field, so the contact is part of the text.
    const std::optional<QString> answer = co_await askAssistant(QStringLiteral("Call ") + contact);
    if (!answer)
        co_return okSpoken(false, QStringLiteral("I could not start the call. Please try again."));
    co_return okSpoken(true, *answer);
}

void registerCarChannel(engine::BinaryMessenger* messenger)
{
    if (!messenger)
        return;
    engine::MethodChannel channel(messenger, kCarChannelName);
    channel.setMethodCallHandler([](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
        const QString method = QString::fromStdString(call.method);
        engine::Value arguments = call.arguments;
        spawnGuarded(
            [](QString method, engine::Value arguments, std::shared_ptr<engine::MethodResult> result) -> QCoro::Task<> {
                try {
                    const CarChannel::Json answer =
                        co_await CarChannel::instance().handle(method, std::move(arguments));
                    result->success(CarChannel::toValue(answer));
                } catch (const UnknownCarMethod& e) {
                    result->error("unimplemented", e.what());
                } catch (const std::exception& e) {
                    result->error("error", e.what());
                }
            }(method, std::move(arguments), result),
            QStringLiteral("car.call"));
    });
}

}  // namespace casoru
