/*
 * Looks a shortcut up, runs its steps in order and folds their results into one. run() hands each
 * step to runAction(), which finds and switches devices, sends a message, asks the assistant or
 * pushes a route. Each step answers with a ShortcutRunResult whose spoken text run() collects, so
 * a failed step becomes a sentence instead of stopping the steps after it. Announcing the text and
 * showing the banner are left to run(), once the steps are through.
 */
#include "app/features/shortcuts/domain/shortcut_runner.h"

#include <QStringList>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/messages/data/chat_service.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/observability/message_service.h"
#include "app/platform/announcer.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/utils/spoken_text.h"

namespace casoru {

namespace {

QString trimmed(const std::optional<QString>& value)
{
    // Unset and all-blank values both become empty, so callers need a single isEmpty() test.
    return value ? value->trimmed() : QString();
}

ShortcutRunResult fromCommand(const IotCommandResult& r)
{
    // A device command opens no screen, so the steps after it still run.
    return {r.ok, r.spoken, false};
}

}  // namespace

ShortcutRunner::ShortcutRunner(ShortcutStore& store, IotCommandService& devices, DMSSignalRService& messages,
                               Announcer& announcer, QObject* parent)
    : QObject(parent), store_(store), devices_(devices), messages_(messages), announcer_(announcer)
{}

ShortcutRunner& ShortcutRunner::instance()
{
    return ServiceRegistry::current().get<ShortcutRunner>();
}

QCoro::Task<ShortcutRunResult> ShortcutRunner::runById(QString id, ShortcutRunOptions options)
{
    const std::optional<UserShortcut> shortcut = co_await store_.byId(id);
    if (!shortcut)
        co_return ShortcutRunResult{false, QStringLiteral("That shortcut no longer exists."), false};
    const ShortcutRunResult result = co_await run(*shortcut, options);
    co_return result;
}

// The shortcut is taken by value because the loop below can be suspended at each step; the
// coroutine's own copy keeps the list alive and unchanged if the store's list is replaced
// meanwhile.
QCoro::Task<ShortcutRunResult> ShortcutRunner::run(UserShortcut shortcut, ShortcutRunOptions options)
{
    if (shortcut.actions.isEmpty())
        co_return ShortcutRunResult{false, QStringLiteral("This shortcut has no actions."), false};
    bool ok = false;
    bool navigated = false;
    QStringList said;
    for (const ShortcutAction& action : shortcut.actions) {
        const ShortcutRunResult step = co_await runAction(action);
        // One success is enough: a failed lamp followed by a sent message gives ok true, with both
        // sentences in the text.
        ok = ok || step.ok;
        if (!step.spoken.isEmpty())
            said << step.spoken;
        // Only a screen that was really pushed ends the run: navigate() without a navigator
        // returns navigated false and the next step follows.
        if (step.navigated) {
            navigated = true;
            break;
        }
    }
    QString text = said.join(QLatin1Char(' '));
    // Steps may succeed or fail without words, so the fallback is picked from ok.
    if (text.isEmpty())
        text = ok ? QStringLiteral("Done.") : QStringLiteral("That did not work.");
    if (options.announce)
        announcer_.announce(text);
    // The banner is left out once a screen has opened; the announcement above does not depend on
    // that.
    if (options.showBanner && !navigated)
        MessageService::show(text);
    co_return ShortcutRunResult{ok, text, navigated};
}

std::optional<ExtensionModel> ShortcutRunner::findDevice(const QList<ExtensionModel>& plugs,
                                                         const ShortcutAction& action)
{
    // An id that is set but matches no plug is not final: the search goes on by name. With id "p9"
    // gone and name "Desk", a plug called "desk" is found. Where several plugs share a name, the
    // first in the list wins.
    if (action.deviceId && !action.deviceId->isEmpty()) {
        for (const ExtensionModel& plug : plugs) {
            if (plug.deviceId == *action.deviceId)
                return plug;
        }
    }
    const QString name = action.deviceName.value_or(QString()).toLower();
    // An empty name is skipped, since it would match a plug that has no name.
    if (!name.isEmpty()) {
        for (const ExtensionModel& plug : plugs) {
            if (plug.deviceName.toLower() == name)
                return plug;
        }
    }
    return std::nullopt;
}

// Works as findDevice() does, but within the one plug given, so equal socket names on other plugs
// do not matter.
std::optional<SocketModel> ShortcutRunner::findSocket(const ExtensionModel& plug, const ShortcutAction& action)
{
    if (action.socketId && !action.socketId->isEmpty()) {
        for (const SocketModel& socket : plug.sockets) {
            if (socket.id == *action.socketId)
                return socket;
        }
    }
    const QString name = action.socketName.value_or(QString()).toLower();
    if (!name.isEmpty()) {
        for (const SocketModel& socket : plug.sockets) {
            if (socket.name.toLower() == name)
                return socket;
        }
    }
    return std::nullopt;
}

QString ShortcutRunner::notFound(const std::optional<QString>& name)
{
    if (name && !name->isEmpty())
        return *name + QStringLiteral(" is not available.");
    return QStringLiteral("Device not found.");
}

QCoro::Task<ShortcutRunResult> ShortcutRunner::runAction(ShortcutAction action)
{
    switch (action.type) {
    case ShortcutActionType::toggleSocket: {
        co_await devices_.loadDevices();
        // The search needs the list loaded just above. The plug found is a copy, so it stays valid
        // while the command is awaited.
        const std::optional<ExtensionModel> plug = findDevice(devices_.devices(), action);
        if (!plug)
            co_return ShortcutRunResult{false, notFound(action.deviceName), false};
        const std::optional<SocketModel> socket = findSocket(*plug, action);
        if (!socket)
            co_return ShortcutRunResult{false, notFound(action.socketName), false};
        const IotCommandResult r = co_await devices_.executeOnSocket(*plug, *socket, action.desired);
        co_return fromCommand(r);
    }
    case ShortcutActionType::toggleDevice: {
        co_await devices_.loadDevices();
        const std::optional<ExtensionModel> plug = findDevice(devices_.devices(), action);
        if (!plug)
            co_return ShortcutRunResult{false, notFound(action.deviceName), false};
        const IotCommandResult r = co_await devices_.executeOnExtension(*plug, action.desired);
        co_return fromCommand(r);
    }
    case ShortcutActionType::allOnOff: {
        co_await devices_.loadDevices();
        const IotCommandResult r = co_await devices_.executeOnAll(action.desired);
        co_return fromCommand(r);
    }
    case ShortcutActionType::sendMessage: {
        const ShortcutRunResult r = co_await sendMessage(action);
        co_return r;
    }
    case ShortcutActionType::askVekAi: {
        const ShortcutRunResult r = co_await askAssistant(action.text.value_or(QString()));
        co_return r;
    }
    case ShortcutActionType::askLocalAi:
        co_return navigate(QStringLiteral("/dashboard/edge-ai"), QStringLiteral("Opening on-device AI."));
    case ShortcutActionType::openScreen: {
        const QString route = trimmed(action.route);
        if (route.isEmpty())
            co_return ShortcutRunResult{false, QStringLiteral("No screen set."), false};
        co_return navigate(route, QStringLiteral("Opening."));
    }
    }
    // Reached only with a value outside the enum; the default result is a failure without words.
    co_return ShortcutRunResult{};
}

ShortcutRunResult ShortcutRunner::navigate(const QString& route, const QString& text)
{
    NavigatorState* navigator = AppNavigator::key();
    if (!navigator)
        return {false, QStringLiteral("Open CaSORU to use this shortcut."), false};
    navigator->pushNamed(route);
    return {true, text, true};
}

QCoro::Task<ShortcutRunResult> ShortcutRunner::askAssistant(QString question)
{
    question = question.trimmed();
    if (question.isEmpty())
        co_return ShortcutRunResult{false, QStringLiteral("No question set for the AI."), false};
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        // The question is sent under a user id, so without one the chat service is not called.
        if (userId.isEmpty())
            co_return ShortcutRunResult{false, QStringLiteral("Please sign in first."), false};
        const ChatSendResult answer = co_await ChatService::sendMessageMeta(question, userId);
        QString last;
        // The answer carries a whole room, so last is overwritten until the final assistant
        // message is left: user, assistant A, user, assistant B yields B.
        for (const ChatMessage& m : answer.chatRoom.messages) {
            if (m.role == QLatin1String("assistant"))
                last = m.text;
        }
        last = last.trimmed();
        if (last.isEmpty())
            co_return ShortcutRunResult{true, QStringLiteral("Done."), false};
        co_return ShortcutRunResult{true, concise(last, kSpokenMax, kSpokenMinCut), false};
    } catch (const std::exception&) {
    }
    co_return ShortcutRunResult{false, QStringLiteral("Could not reach the assistant."), false};
}

QCoro::Task<ShortcutRunResult> ShortcutRunner::sendMessage(ShortcutAction action)
{
    const QString text = trimmed(action.text);
    const QString recipient = trimmed(action.recipientUserId);
    // Both are checked before connecting, so an incomplete step opens no connection.
    if (text.isEmpty() || recipient.isEmpty())
        co_return ShortcutRunResult{false, QStringLiteral("Message shortcut is incomplete."), false};
    // The signed-in user's own connection says who sends; the recipient is
    // only the addressee.
    try {
        // The connection is awaited before the text is handed over; a standard exception from
        // either call leads to the failure sentence at the end.
        co_await messages_.connect();
        co_await messages_.sendText(recipient, text);
        co_return ShortcutRunResult{true, QStringLiteral("Message sent."), false};
    } catch (const std::exception&) {
    }
    co_return ShortcutRunResult{false, QStringLiteral("Could not send the message."), false};
}

}  // namespace casoru
