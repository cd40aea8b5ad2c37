#include "app/features/sharing/data/sharing_access_api.h"

#include <stdexcept>

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The person a per-device write names: each key only when it has a value.
Json personBody(const QString& userId, const QString& email, const QString& deviceId)
{
    if (deviceId.trimmed().isEmpty())
        throw std::invalid_argument("a device is required");
    if (userId.isEmpty() && email.isEmpty())
        throw std::invalid_argument("a person is required");
    Json body = Json::object();
    if (!userId.isEmpty())
        body["sharedUserId"] = userId.toStdString();
    if (!email.isEmpty())
        body["sharedEmail"] = email.toStdString();
    body["deviceId"] = deviceId.toStdString();
    return body;
}

Json timeOrNull(const std::optional<QDateTime>& t)
{
    return t && t->isValid() ? Json(toIsoUtc(*t).toStdString()) : Json(nullptr);
}

}  // namespace

QString SharingAccessApi::invitationPath(const QString& token, const QString& suffix)
{
    // An empty, "." or ".." segment would address another endpoint.
    if (!UrlBuilder(QStringLiteral("https://api")).segment(token).isValid())
        throw std::invalid_argument("not an invitation token");
    return QStringLiteral("/invitations/") + QString::fromLatin1(encodePathSegment(token)) + suffix;
}

QCoro::Task<Invitation> SharingAccessApi::previewInvitation(QString token)
{
    const QString path = invitationPath(token);
    const ApiResponse r = co_await ApiClient::request(path);
    co_return Invitation::fromMap(accessjson::asMap(r.dataOrEmpty()));
}

QCoro::Task<> SharingAccessApi::declineInvitation(QString token)
{
    const QString path = invitationPath(token, QStringLiteral("/decline"));
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    co_await ApiClient::request(path, std::move(o));
}

QCoro::Task<QList<Home>> SharingAccessApi::myHomes()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/homes"));
    QList<Home> homes;
    for (const Json& row : accessjson::asList(r.dataOrEmpty()))
        homes.append(Home::fromMap(row));
    co_return homes;
}

QCoro::Task<> SharingAccessApi::setAccessLevel(QString deviceId, QString level, QString userId, QString email)
{
    Json body = personBody(userId, email, deviceId);
    body["accessLevel"] = RequestedAccess::normalize(level).toStdString();
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/Sharing/access-level"), std::move(o));
}

QCoro::Task<> SharingAccessApi::setExpiry(QString deviceId, QString userId, QString email,
                                          std::optional<QDateTime> validFrom, std::optional<QDateTime> expiresAt)
{
    Json body = personBody(userId, email, deviceId);
    body["validFromUtc"] = timeOrNull(validFrom);
    body["expiresAtUtc"] = timeOrNull(expiresAt);
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/Sharing/expiry"), std::move(o));
}

}  // namespace casoru
