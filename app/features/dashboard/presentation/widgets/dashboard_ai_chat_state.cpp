#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"

#include <QPointer>

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/messages/data/chat_service.h"
#include "app/observability/app_errors.h"
#include "app/observability/message_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

int DashboardAiChatMessages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant DashboardAiChatMessages::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= messages_.size())
        return {};
    const Msg& m = messages_.at(index.row());
    switch (role) {
    case FromUserRole: return m.fromUser;
    case TextRole: return m.text;
    case ViaRole: return m.via;
    default: return {};
    }
}

QHash<int, QByteArray> DashboardAiChatMessages::roleNames() const
{
    return {{FromUserRole, "fromUser"}, {TextRole, "text"}, {ViaRole, "via"}};
}

void DashboardAiChatMessages::append(Msg msg)
{
    const int row = int(messages_.size());
    beginInsertRows({}, row, row);
    messages_.append(std::move(msg));
    endInsertRows();
}

DashboardAiChatState::DashboardAiChatState(QObject* parent) : QObject(parent) {}

DashboardAiChatState::~DashboardAiChatState() = default;

void DashboardAiChatState::setInput(const QString& text)
{
    if (text == input_)
        return;
    input_ = text;
    emit changed();
}

QString DashboardAiChatState::hint() const
{
    return providerReady_ ? QStringLiteral("Ask anything\u2026") : QStringLiteral("Connect an AI provider to start");
}

bool DashboardAiChatState::isReady(bool managed, bool hasApiKey, const QString& provider)
{
    if (managed || hasApiKey)
        return true;
    const QString p = provider.trimmed().toLower();
    return p.isEmpty() || p == QLatin1String("casoru") || p == QLatin1String("managed") ||
        p == QLatin1String("shared") || p == QLatin1String("local") || p == QLatin1String("hub");
}

QString DashboardAiChatState::aiErrorMessage(const QString& errorText)
{
    const QString t = errorText.toLower();
    const auto any = [&t](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            if (t.contains(QLatin1String(w)))
                return true;
        }
        return false;
    };
    if (any({"token forbidden", "credits", "subscription"}))
        return QStringLiteral("Your AI credits are used up. Click \u2699 to top up.");
    if (any({"api key", "unauthorized", "401"}))
        return QStringLiteral("AI unavailable \u2014 click \u2699 to check your API key.");
    if (any({"timeout", "timed out", "socket"}))
        return QStringLiteral("AI assistant timed out. Please try again.");
    if (any({"provider", "reaching"}))
        return QStringLiteral("AI assistant unavailable. Click \u2699 to check your settings.");
    return QStringLiteral("AI assistant unavailable. Please try again later.");
}

void DashboardAiChatState::refreshConfig()
{
    spawnGuarded(refreshConfigNow(), QStringLiteral("ai_chat.config"));
}

QCoro::Task<> DashboardAiChatState::refreshConfigNow()
{
    QPointer<DashboardAiChatState> self(this);
    std::optional<AiProviderConfig> config;
    try {
        config = co_await AiProviderApi::getConfig();
    } catch (...) {
        // A failed check leaves the card as it was: usable.
    }
    if (!self)
        co_return;
    if (config)
        self->providerReady_ = isReady(config->managed, config->hasApiKey, config->provider);
    self->providerChecked_ = true;
    emit self->changed();
}

void DashboardAiChatState::openProviderSetup()
{
    NavigatorState* nav = NavigatorState::root();
    if (!nav)
        return;
    if (Route* route = nav->pushScreen(QStringLiteral("AiProviderScreen")))
        connect(route, &Route::finished, this, [this] { refreshConfig(); });
}

void DashboardAiChatState::send(const QString& text)
{
    spawnGuarded(sendNow(text), QStringLiteral("ai_chat.send"));
}

QCoro::Task<> DashboardAiChatState::sendNow(QString text)
{
    QPointer<DashboardAiChatState> self(this);
    const QString turn = (text.isEmpty() ? input_ : text).trimmed();
    if (turn.isEmpty() || sending_)
        co_return;
    if (!providerReady_) {
        openProviderSetup();
        co_return;
    }
    messages_.append({true, turn, {}});
    sending_ = true;
    input_.clear();
    emit changed();
    emit scrollToEndRequested();

    // The card may go while the turn is answered: the turn still completes
    // (the cloud room keeps it), only the card is no longer touched.
    const std::optional<QString> roomId = chatRoomId_;
    QString reply;
    QString via;
    std::exception_ptr failure;
    try {
        const bool preferLocal = co_await AiChatRouting::instance().prefersLocal();
        std::optional<QString> local;
        if (preferLocal)
            local = co_await LocalMcpToolLoop::instance().askLocal(turn);
        else
            local = co_await LocalMcpToolLoop::instance().tryAsk(turn);
        if (local) {
            reply = *local;
            via = QString::fromLatin1(kLocalVia);
        } else {
            const SessionRecord session = co_await AuthStorage::read();
            const ChatSendResult answer = co_await ChatService::sendMessageMeta(
                turn, session.userId.value_or(QString()), roomId.value_or(QString()));
            if (self && !answer.chatRoom.id.isEmpty())
                self->chatRoomId_ = answer.chatRoom.id;
            for (auto it = answer.chatRoom.messages.crbegin(); it != answer.chatRoom.messages.crend(); ++it) {
                if (it->role == QLatin1String("assistant")) {
                    reply = it->text.trimmed();
                    break;
                }
            }
            if (reply.isEmpty())
                reply = QStringLiteral("Done.");
            via = answer.resolvedProviderName.value_or(QString()).trimmed();
            if (self && preferLocal) {
                AppErrors::message(QStringLiteral("local AI unavailable, used cloud"),
                                   QStringLiteral("ai_chat.local_fallback"), ReportLevel::info);
                MessageService::show(QStringLiteral("Your local AI was unavailable \u2014 answered via cloud."), false);
            } else if (self && answer.usedFallback && !via.isEmpty()) {
                MessageService::show(
                    QStringLiteral("Answered by ") + via + QStringLiteral(" (your default AI was unavailable)"), false);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const CapturedError error(failure);
        AppErrors::report(error, QStringLiteral("ai_chat.send"));
        reply = aiErrorMessage(error.text);
        via.clear();
    }
    if (!self)
        co_return;
    self->messages_.append({false, reply, via});
    self->sending_ = false;
    emit self->changed();
    emit self->scrollToEndRequested();
}

}  // namespace casoru
