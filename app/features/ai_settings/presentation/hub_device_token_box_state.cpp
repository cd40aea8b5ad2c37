#include "app/features/ai_settings/presentation/hub_device_token_box_state.h"

#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/observability/message_service.h"
#include "app/platform/secret_clipboard.h"
#include "app/shared/services/api_response.h"

namespace casoru {

namespace {

// "ApiException(500): boom" for a refusal, the plain text of anything else.
QString hubTokenFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

HubDeviceTokenBoxState::HubDeviceTokenBoxState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel(
          {QStringLiteral("sessionId"), QStringLiteral("title"), QStringLiteral("expires"), QStringLiteral("revoking")},
          {}, this))
{}

void HubDeviceTokenBoxState::setHostId(const QString& id)
{
    if (id == hostId_)
        return;
    hostId_ = id;
    emit changed();
    // A new Hub reads its own list; the minted panel and an error stay.
    if (hasHost())
        refresh();
}

void HubDeviceTokenBoxState::setHostName(const QString& name)
{
    if (name == hostName_)
        return;
    hostName_ = name;
    emit changed();
}

void HubDeviceTokenBoxState::setHubHost(const std::optional<AiHost>& host)
{
    setHostName(host ? host->name : QString());
    setHostId(host ? host->deviceId : QString());
}

QString HubDeviceTokenBoxState::createLabel() const
{
    if (minting_)
        return QStringLiteral("Creating…");
    return tokens_.isEmpty() ? QStringLiteral("Create device token") : QStringLiteral("Create new (replaces old)");
}

void HubDeviceTokenBoxState::publishRows()
{
    QList<QVariantMap> rows;
    for (const HubDeviceTokenInfo& t : tokens_) {
        QString expires;
        if (t.expiresAt && t.expiresAt->isValid())
            expires =
                QStringLiteral("expires ") + t.expiresAt->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        rows.append(QVariantMap{{QStringLiteral("sessionId"), t.sessionId},
                                {QStringLiteral("title"), t.deviceName.isEmpty() ? t.deviceId : t.deviceName},
                                {QStringLiteral("expires"), expires},
                                {QStringLiteral("revoking"), !revoking_.isEmpty() && revoking_ == t.sessionId}});
    }
    model_->setRows(std::move(rows));
}

void HubDeviceTokenBoxState::refresh()
{
    spawnGuarded(doRefresh(QPointer(this)), "hubToken.refresh");
}

QCoro::Task<> HubDeviceTokenBoxState::refreshNow()
{
    return doRefresh(QPointer(this));
}

QCoro::Task<> HubDeviceTokenBoxState::doRefresh(QPointer<HubDeviceTokenBoxState> self)
{
    if (!self || !self->hasHost())
        co_return;
    self->loading_ = true;
    emit self->changed();
    std::optional<QList<HubDeviceTokenInfo>> tokens;
    std::exception_ptr failure;
    try {
        tokens = co_await AiProviderApi::listHubDeviceTokens(self->hostId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (tokens) {
        self->tokens_ = *tokens;
        self->listed_ = true;
        self->publishRows();
    } else {
        self->error_ = QStringLiteral("Could not load tokens: ") + hubTokenFailureText(failure);
    }
    self->loading_ = false;
    emit self->changed();
}

void HubDeviceTokenBoxState::mint()
{
    if (minting_)
        return;
    spawnGuarded(doMint(QPointer(this)), "hubToken.mint");
}

QCoro::Task<> HubDeviceTokenBoxState::mintNow()
{
    return doMint(QPointer(this));
}

QCoro::Task<> HubDeviceTokenBoxState::doMint(QPointer<HubDeviceTokenBoxState> self)
{
    if (!self || !self->hasHost() || self->minting_)
        co_return;
    self->minting_ = true;
    self->error_.clear();
    self->minted_.clear();
    emit self->changed();
    const QString deviceName = self->hostName_.isEmpty() ? QStringLiteral("CaSORU Hub") : self->hostName_;
    std::optional<QString> token;
    std::exception_ptr failure;
    try {
        const HubDeviceTokenMint mint = co_await AiProviderApi::mintHubDeviceToken(self->hostId_, deviceName);
        token = mint.deviceToken;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (token && !token->isEmpty()) {
        self->minted_ = *token;
        emit self->changed();
        co_await doRefresh(self);
        if (!self)
            co_return;
    } else if (token) {
        self->error_ = QStringLiteral("The Hub token could not be created. Try again.");
    } else {
        self->error_ = QStringLiteral("Could not create token: ") + hubTokenFailureText(failure);
    }
    self->minting_ = false;
    emit self->changed();
}

void HubDeviceTokenBoxState::copyToken()
{
    if (minted_.isEmpty())
        return;
    if (ServiceRegistry::current().get<SecretClipboard>().copy(minted_))
        MessageService::show(QStringLiteral("Device token copied"), false);
}

void HubDeviceTokenBoxState::closeMinted()
{
    if (minted_.isEmpty())
        return;
    minted_.clear();
    emit changed();
}

QString HubDeviceTokenBoxState::revokeQuestion(const QString& sessionId) const
{
    QString name;
    for (const HubDeviceTokenInfo& t : tokens_) {
        if (t.sessionId == sessionId)
            name = t.deviceName.isEmpty() ? t.deviceId : t.deviceName;
    }
    return QStringLiteral("The Hub \"") + name +
        QStringLiteral("\" will no longer be able to refresh its session. It will need a new token to reconnect. You "
                       "can create one again at any time.");
}

void HubDeviceTokenBoxState::revoke(const QString& sessionId)
{
    spawnGuarded(doRevoke(QPointer(this), sessionId), "hubToken.revoke");
}

QCoro::Task<> HubDeviceTokenBoxState::revokeNow(QString sessionId)
{
    return doRevoke(QPointer(this), std::move(sessionId));
}

QCoro::Task<> HubDeviceTokenBoxState::doRevoke(QPointer<HubDeviceTokenBoxState> self, QString sessionId)
{
    if (!self || !self->hasHost())
        co_return;
    self->revoking_ = sessionId;
    self->publishRows();
    emit self->changed();
    std::optional<bool> ok;
    std::exception_ptr failure;
    try {
        ok = co_await AiProviderApi::revokeHubDeviceToken(self->hostId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (ok && *ok) {
        self->closeMinted();
        co_await doRefresh(self);
        if (!self)
            co_return;
        MessageService::instance()->dismiss();
        MessageService::show(QStringLiteral("Hub token revoked"), false);
    } else if (ok) {
        self->error_ = QStringLiteral("Could not revoke the token. Try again.");
    } else {
        self->error_ = QStringLiteral("Revoke failed: ") + hubTokenFailureText(failure);
    }
    self->revoking_.clear();
    self->publishRows();
    emit self->changed();
}

}  // namespace casoru
