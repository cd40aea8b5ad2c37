#include "app/features/phone_lines/data/native_phone_line_gateway.h"

#include <QPointer>

#include <cmath>
#include <utility>

#include "app/core/debug_print.h"
#include "app/services/host_method_call.h"
#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace casoru {

namespace {

// A value in its text form, as the platform side would print it; none for
// null.
std::optional<QString> nativePhoneLineText(const engine::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    if (v.isString())
        return QString::fromStdString(v.asString());
    if (v.isBool())
        return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isInt())
        return QString::number(v.asInt());
    if (v.isReal()) {
        const double d = v.asReal();
        // A whole real keeps its ".0", as a real prints.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', 17);
    }
    if (v.isList())
        return QStringLiteral("[list]");
    if (v.isMap())
        return QStringLiteral("{map}");
    return QStringLiteral("[bytes]");
}

// The first of keys present (keys compared in their text form) and not null.
const engine::Value* nativePhoneLineField(const engine::Value& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        for (const auto& [k, v] : map.asMap()) {
            const std::optional<QString> name = nativePhoneLineText(k);
            if (name && *name == QLatin1String(key) && !v.isNull())
                return &v;
        }
    }
    return nullptr;
}

std::optional<QString> nativePhoneLineFieldText(const engine::Value& map, std::initializer_list<const char*> keys)
{
    const engine::Value* v = nativePhoneLineField(map, keys);
    return v ? nativePhoneLineText(*v) : std::nullopt;
}

void nativePhoneLineLog(const QString& line)
{
    debugPrint(QStringLiteral("[PhoneLines] ") + line);
}

}  // namespace

NativePhoneLineGateway::NativePhoneLineGateway(engine::BinaryMessenger* messenger, QObject* parent)
    : PhoneLineGateway(parent)
{
    if (!messenger) {
        ownMessenger_ = std::make_unique<engine::BinaryMessenger>();
        messenger = ownMessenger_.get();
    }
    messenger_ = messenger;
}

NativePhoneLineGateway::~NativePhoneLineGateway()
{
    *alive_ = false;
    dispose();
}

bool NativePhoneLineGateway::subscribed() const
{
    return events_ && events_->listening();
}

PhoneLineState NativePhoneLineGateway::parseState(const engine::Value& word)
{
    const QString w = nativePhoneLineText(word).value_or(QString()).toLower();
    if (w == QLatin1String("ringing"))
        return PhoneLineState::ringing;
    if (w == QLatin1String("incall") || w == QLatin1String("in_call") || w == QLatin1String("active"))
        return PhoneLineState::inCall;
    if (w == QLatin1String("offline") || w == QLatin1String("disconnected"))
        return PhoneLineState::offline;
    return PhoneLineState::idle;
}

std::optional<PhoneLine> NativePhoneLineGateway::parseLine(const engine::Value& map)
{
    if (!map.isMap())
        return std::nullopt;
    const std::optional<QString> id = nativePhoneLineFieldText(map, {"id", "lineId"});
    if (!id || id->isEmpty())
        return std::nullopt;
    PhoneLine line;
    line.id = *id;
    line.label = nativePhoneLineFieldText(map, {"label", "name"}).value_or(*id);
    line.adapter = nativePhoneLineFieldText(map, {"adapter", "adapterName"}).value_or(QLatin1String(kDefaultAdapter));
    const engine::Value* state = nativePhoneLineField(map, {"state"});
    line.state = state ? parseState(*state) : PhoneLineState::idle;
    if (state && line.state == PhoneLineState::idle) {
        const QString word = nativePhoneLineText(*state).value_or(QString()).toLower();
        if (word != QLatin1String("idle"))
            nativePhoneLineLog(QStringLiteral("line ") + line.id + QStringLiteral(" has the unknown state \"") + word +
                               QStringLiteral("\"; read as idle"));
    }
    line.remoteNumber = nativePhoneLineFieldText(map, {"remoteNumber", "number"});
    return line;
}

QList<PhoneLine> NativePhoneLineGateway::parseLines(const engine::Value& answer)
{
    QList<PhoneLine> lines;
    if (!answer.isList())
        return lines;
    for (const engine::Value& entry : answer.asList()) {
        std::optional<PhoneLine> line = parseLine(entry);
        if (line)
            lines.append(std::move(*line));
        else
            nativePhoneLineLog(QStringLiteral("a listed line without a usable id was skipped"));
    }
    return lines;
}

std::optional<PhoneLineEvent> NativePhoneLineGateway::parseEvent(const engine::Value& map)
{
    if (!map.isMap()) {
        nativePhoneLineLog(QStringLiteral("an event that is not a map was dropped"));
        return std::nullopt;
    }
    const engine::Value* typeValue = nativePhoneLineField(map, {"type", "event"});
    const QString type = typeValue ? nativePhoneLineText(*typeValue).value_or(QString()).toLower() : QString();
    PhoneLineEventType eventType;
    if (type == QLatin1String("connected"))
        eventType = PhoneLineEventType::connected;
    else if (type == QLatin1String("disconnected"))
        eventType = PhoneLineEventType::disconnected;
    else if (type == QLatin1String("ringing"))
        eventType = PhoneLineEventType::ringing;
    else if (type == QLatin1String("callstarted") || type == QLatin1String("call_started"))
        eventType = PhoneLineEventType::callStarted;
    else if (type == QLatin1String("callended") || type == QLatin1String("call_ended"))
        eventType = PhoneLineEventType::callEnded;
    else {
        nativePhoneLineLog(QStringLiteral("an event of the unknown kind \"") + type + QStringLiteral("\" was dropped"));
        return std::nullopt;
    }
    const engine::Value* lineMap = nativePhoneLineField(map, {"line"});
    std::optional<PhoneLine> line = parseLine(lineMap ? *lineMap : map);
    if (!line) {
        nativePhoneLineLog(QStringLiteral("a ") + phoneLineEventTypeName(eventType) +
                           QStringLiteral(" event without a usable line was dropped"));
        return std::nullopt;
    }
    PhoneLineEvent event;
    event.type = eventType;
    event.number = nativePhoneLineFieldText(map, {"number"});
    if (!event.number)
        event.number = line->remoteNumber;
    event.line = std::move(*line);
    return event;
}

QCoro::Task<QList<PhoneLine>> NativePhoneLineGateway::listLines()
{
    const std::shared_ptr<bool> alive = alive_;
    if (disposed_)
        co_return QList<PhoneLine>{};
    const engine::MethodResponse response =
        co_await invokeHostMethod(messenger_, NativePhoneLineGateway::kChannel, "listLines", engine::Value());
    if (!*alive)
        co_return QList<PhoneLine>{};
    // Without a service, or when it fails, there are no native lines; the
    // caller falls back to the simulated ones.
    if (response.kind == engine::MethodResponse::Kind::NotImplemented)
        co_return QList<PhoneLine>{};
    if (response.kind == engine::MethodResponse::Kind::Error) {
        nativePhoneLineLog(QStringLiteral("listLines failed: ") + QString::fromStdString(response.code) +
                           QStringLiteral(" ") + QString::fromStdString(response.message));
        co_return QList<PhoneLine>{};
    }
    co_return parseLines(response.result);
}

QCoro::Task<> NativePhoneLineGateway::command(const char* method, QString lineId, std::optional<QString> number)
{
    if (disposed_)
        co_return;
    engine::ValueMap args{{engine::Value("lineId"), engine::Value(lineId.toStdString())}};
    if (number)
        args.emplace_back(engine::Value("number"), engine::Value(number->toStdString()));
    const engine::MethodResponse response =
        co_await invokeHostMethod(messenger_, NativePhoneLineGateway::kChannel, method, engine::Value(args));
    // A missing service and its errors are swallowed: the line's events
    // tell what became of the request.
    if (response.kind == engine::MethodResponse::Kind::Error)
        nativePhoneLineLog(QString::fromLatin1(method) + QStringLiteral(" failed: ") +
                           QString::fromStdString(response.code) + QStringLiteral(" ") +
                           QString::fromStdString(response.message));
}

QCoro::Task<> NativePhoneLineGateway::dial(QString lineId, QString number)
{
    return command("dial", std::move(lineId), std::move(number));
}

QCoro::Task<> NativePhoneLineGateway::answer(QString lineId)
{
    return command("answer", std::move(lineId), std::nullopt);
}

QCoro::Task<> NativePhoneLineGateway::hangup(QString lineId)
{
    return command("hangup", std::move(lineId), std::nullopt);
}

void NativePhoneLineGateway::ensureEvents()
{
    if (subscriptionOpened_ || disposed_)
        return;
    subscriptionOpened_ = true;
    events_ = std::make_unique<engine::EventChannel>(messenger_, kEventChannel);
    const QPointer<NativePhoneLineGateway> self(this);
    events_->listen({.onEvent =
                         [self](const engine::Value& v) {
                             if (!self || self->disposed_)
                                 return;
                             std::optional<PhoneLineEvent> event = parseEvent(v);
                             if (event)
                                 emit self->lineEvent(*event);
                         },
                     // Error events leave the subscription open.
                     .onError = [](const std::string&, const std::string&) {},
                     .onEnd = {}});
}

void NativePhoneLineGateway::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    if (events_)
        events_->cancel();
    events_.reset();
}

}  // namespace casoru
