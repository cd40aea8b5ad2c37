#include "app/features/messages/data/chat_outbox.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>
#include <limits>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

using Json = ChatOutbox::Json;

QString textAt(const Json& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

void log(const QString& line)
{
    debugPrint(QStringLiteral("[ChatOutbox] ") + line);
}

// What a task threw, if anything (a task's result cannot itself be an
// exception_ptr).
struct Outcome {
    std::exception_ptr error;
};

QCoro::Task<Outcome> failureOf(QCoro::Task<> task)
{
    Outcome outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

bool isNotConnected(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubNotConnectedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Sends one queued text and clears it from the queue and the cache; the
// hub's "DirectMessageSent" echo then brings the real message. Free of the
// outbox, so it stays sound if the outbox goes while it waits.
QCoro::Task<> sendAndClear(DMSSignalRService& hub, ChatLocalDb& db, QString userId, QString clientId, QString toUserId,
                           Json payload)
{
    const QString body = textAt(payload, "body");
    const auto reply = payload.find("replyToMessageId");
    const QString replyTo =
        reply != payload.end() && reply->is_string() ? QString::fromStdString(reply->get<std::string>()) : QString();
    auto send = hub.sendText(toUserId, body, replyTo);
    co_await send;
    auto remove = db.outboxRemove(clientId);
    co_await remove;
    auto removeBubble = db.removeMessageRow(userId, clientId);
    co_await removeBubble;
}

}  // namespace

ChatOutbox::ChatOutbox(ChatLocalDb& db, DMSSignalRService& hub, QObject* parent)
    : QObject(parent), db_(db), hub_(hub), retryTimer_(new ClockTimer(this))
{
    qRegisterMetaType<ChatOutboxEvent>();
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(flush(), QStringLiteral("chat_outbox.retry")); });
    // Whoever connects the hub, the texts queued while it was away go out.
    hub_.addConnectionStateHandler({this, &ChatOutbox::onHubState});
}

ChatOutbox::~ChatOutbox() = default;

QString ChatOutbox::newClientMsgId()
{
    const int n = QRandomGenerator::global()->bounded(1, std::numeric_limits<int>::max());
    return QStringLiteral("obx-%1-%2").arg(Clock::instance().nowMs()).arg(n);
}

qint64 ChatOutbox::retryDelayMs(int attempts)
{
    const int exponent = std::clamp(attempts, 0, 6);
    return std::min<qint64>(qint64(1) << exponent, 60) * 1000;
}

bool ChatOutbox::retryPending() const
{
    return retryTimer_->isActive();
}

void ChatOutbox::remember(const QString& userId)
{
    if (!userId.isEmpty())
        userId_ = userId;
}

void ChatOutbox::publish(const QString& clientMsgId, const QString& toUserId, const char* status)
{
    emit events(ChatOutboxEvent{clientMsgId, toUserId, QString::fromLatin1(status)});
}

QCoro::Task<QString> ChatOutbox::enqueueText(QString toUserId, QString body, QString myUserId, QString replyToMessageId)
{
    // The database would store nothing for these; saying "queued" would lose
    // the text without a word.
    if (toUserId.isEmpty())
        throw ChatOutboxError("a queued text needs its recipient");
    if (myUserId.isEmpty())
        throw ChatOutboxError("a queued text needs the signed-in user");
    remember(myUserId);
    const QString clientId = newClientMsgId();
    Json payload{{"body", body.toStdString()}};
    if (!replyToMessageId.isEmpty())
        payload["replyToMessageId"] = replyToMessageId.toStdString();

    QPointer<ChatOutbox> self(this);
    auto store = db_.outboxEnqueue(clientId, std::move(payload), toUserId, myUserId);
    const bool queued = co_await store;
    if (!queued)
        throw ChatOutboxError("the text could not be queued");
    if (self)
        publish(clientId, toUserId, "queued");
    co_return clientId;
}

QCoro::Task<> ChatOutbox::flush(QString myUserId)
{
    const QString userId = myUserId.isEmpty() ? userId_ : myUserId;
    if (userId.isEmpty())
        co_return;
    remember(userId);
    if (busy_)
        co_return;
    busy_ = true;
    QPointer<ChatOutbox> self(this);
    auto run = flushAs(userId);
    auto guarded = failureOf(std::move(run));
    const Outcome outcome = co_await guarded;
    if (!self)
        co_return;
    busy_ = false;
    // The hub came back while this flush ran (it may have ended because the
    // connection went): go through the queue once more.
    if (flushWhenDone_) {
        flushWhenDone_ = false;
        if (hub_.isConnected())
            spawnGuarded(flush(), QStringLiteral("chat_outbox.connected"));
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

QCoro::Task<> ChatOutbox::flushAs(QString userId)
{
    if (!hub_.isConnected())
        co_return;
    QPointer<ChatOutbox> self(this);
    // The hub speaks for the signed-in account: another account's texts wait
    // until that account is back.
    auto who = orFallback(AuthStorage::getUserId(), std::optional<QString>());
    const std::optional<QString> signedIn = co_await who;
    if (!self)
        co_return;
    if (signedIn.value_or(QString()) != userId) {
        log(QStringLiteral("not flushing: the hub is not signed in as the owner of the queue"));
        co_return;
    }
    auto read = db_.outboxAll(userId, QStringLiteral("pending"));
    const std::vector<Json> rows = co_await read;
    for (const Json& row : rows) {
        if (!self)
            co_return;
        auto step = sendRow(userId, row);
        const RowResult result = co_await step;
        if (result == RowResult::Stop)
            break;
    }
}

QCoro::Task<ChatOutbox::RowResult> ChatOutbox::sendRow(QString userId, Json row)
{
    const QString clientId = textAt(row, "clientMsgId");
    const QString toUserId = textAt(row, "toUserId");
    const auto payloadIt = row.find("payload");
    Json payload = payloadIt != row.end() && payloadIt->is_object() ? *payloadIt : Json::object();
    QPointer<ChatOutbox> self(this);

    if (cancelled_.contains(clientId))
        co_return RowResult::Skipped;
    if (textAt(row, "kind") != QLatin1String("text")) {
        auto mark = db_.outboxSetState(clientId, QStringLiteral("failed"));
        co_await mark;
        if (!self)
            co_return RowResult::Stop;
        publish(clientId, toUserId, "failed");
        co_return RowResult::Skipped;
    }

    auto send = sendAndClear(hub_, db_, userId, clientId, toUserId, std::move(payload));
    auto guarded = failureOf(std::move(send));
    const Outcome outcome = co_await guarded;
    const std::exception_ptr error = outcome.error;
    if (!self)
        co_return RowResult::Stop;
    if (!error) {
        publish(clientId, toUserId, "sent");
        co_return RowResult::Sent;
    }
    // Losing the connection is not the text's fault: it stays pending with
    // its attempts unchanged, and the next connection sends it.
    if (isNotConnected(error) || !hub_.isConnected()) {
        log(QStringLiteral("connection lost while sending %1: %2").arg(clientId, describeException(error)));
        co_return RowResult::Stop;
    }
    log(QStringLiteral("send failed for %1: %2").arg(clientId, describeException(error)));
    auto count = db_.outboxMarkAttempt(clientId);
    const int attempts = co_await count;
    if (!self)
        co_return RowResult::Stop;
    if (attempts < kMaxAttempts) {
        scheduleRetry(attempts);
        co_return RowResult::Stop;
    }
    auto fail = db_.outboxSetState(clientId, QStringLiteral("failed"));
    co_await fail;
    if (!self)
        co_return RowResult::Stop;
    publish(clientId, toUserId, "failed");
    co_return RowResult::Skipped;
}

void ChatOutbox::scheduleRetry(int attempts)
{
    retryTimer_->stop();
    retryTimer_->start(retryDelayMs(attempts));
}

void ChatOutbox::onHubState(bool connected)
{
    if (!connected || userId_.isEmpty())
        return;
    if (busy_) {
        flushWhenDone_ = true;
        return;
    }
    spawnGuarded(flush(), QStringLiteral("chat_outbox.connected"));
}

QCoro::Task<> ChatOutbox::retry(QString clientMsgId, QString myUserId)
{
    remember(myUserId);
    QPointer<ChatOutbox> self(this);
    auto reset = db_.outboxSetState(clientMsgId, QStringLiteral("pending"));
    co_await reset;
    if (!self)
        co_return;
    auto again = flush(myUserId);
    co_await again;
}

QCoro::Task<> ChatOutbox::cancel(QString clientMsgId)
{
    if (clientMsgId.isEmpty())
        co_return;
    cancelled_.insert(clientMsgId);
    auto remove = db_.outboxRemove(clientMsgId);
    co_await remove;
}

QCoro::Task<QHash<QString, QString>> ChatOutbox::statesForThread(QString myUserId, QString otherUserId)
{
    remember(myUserId);
    QHash<QString, QString> states;
    if (myUserId.isEmpty())
        co_return states;
    auto read = db_.outboxAll(myUserId);
    const std::vector<Json> rows = co_await read;
    for (const Json& row : rows) {
        if (textAt(row, "toUserId") != otherUserId)
            continue;
        const bool failed = textAt(row, "state") == QLatin1String("failed");
        states.insert(textAt(row, "clientMsgId"), failed ? QStringLiteral("failed") : QStringLiteral("queued"));
    }
    co_return states;
}

}  // namespace casoru
