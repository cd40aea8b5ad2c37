/*
 * Turns each moderation action into one awaited ApiClient request and hands back the answer's
 * success flag, or for the blocked list the parsed rows. The class keeps no state, so calls may
 * come in any order. Rows pass through blockedFrom, which accepts several shapes, and blocked()
 * then drops those left without an id.
 */
#include "app/shared/services/moderation_api.h"

#include <stdexcept>

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/json_text.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

BlockedUser blockedFrom(const Json& element)
{
    BlockedUser u;
    // A bare element stands for the id alone; one that yields no text leaves userId empty, and
    // blocked() then drops the row.
    if (!element.is_object()) {
        u.userId = jsontext::textOf(element).value_or(QString());
        return u;
    }
    u.userId = jsontext::field(element, "userId", "UserId").value_or(QString());
    u.name = jsontext::field(element, "name", "Name").value_or(QString());
    u.email = jsontext::field(element, "email", "Email").value_or(QString());
    u.pictureUrl = jsontext::field(element, "pictureUrl", "PictureUrl").value_or(QString());
    return u;
}

}  // namespace

QString BlockedUser::label() const
{
    const QString n = name.trimmed();
    if (!n.isEmpty())
        return n;
    const QString e = email.trimmed();
    if (!e.isEmpty())
        return e;
    // Eight characters still fit whole: "12345678" stays as it is, while "123456789" becomes
    // "12345678…".
    if (userId.size() <= 8)
        return userId;
    return userId.left(8) + QChar(0x2026);
}

QCoro::Task<bool> ModerationApi::block(QString userId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"userId", sstr(userId)}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Report/block"), std::move(o));
    co_return r.success;
}

QCoro::Task<bool> ModerationApi::unblock(QString userId)
{
    // An empty, "." or ".." segment would address another endpoint.
    if (userId.isEmpty() || userId == QLatin1String(".") || userId == QLatin1String(".."))
        throw std::invalid_argument("not a user id");
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    // Percent-encoding keeps a slash inside the id from starting a new segment, but leaves dots as
    // they are, hence the check above.
    const QString path = QStringLiteral("/Report/block/") + QString::fromLatin1(encodePathSegment(userId));
    const ApiResponse r = co_await ApiClient::request(path, std::move(o));
    co_return r.success;
}

QCoro::Task<QList<BlockedUser>> ModerationApi::blocked()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Report/blocked"));
    const Json data = r.dataOrEmpty();
    const Json* list = nullptr;
    if (data.is_object()) {
        // The first key present decides, whatever it holds: with "value" null and "items" filled,
        // the result is empty. list points into data, which must therefore outlive the loop below.
        for (const char* key : {"value", "items"}) {
            const auto it = data.find(key);
            if (it != data.end()) {
                list = &*it;
                break;
            }
        }
    }
    QList<BlockedUser> users;
    if (!list || !list->is_array())
        co_return users;
    for (const Json& element : *list) {
        BlockedUser u = blockedFrom(element);
        if (!u.userId.isEmpty())
            users.append(std::move(u));
    }
    co_return users;
}

QCoro::Task<bool> ModerationApi::report(QString targetType, std::optional<QString> targetId, QString reason,
                                        QString details, QString reportedText)
{
    Json body = Json::object();
    body["targetType"] = sstr(targetType);
    // An absent id leaves the key out, while a given but empty one is still sent as "".
    if (targetId)
        body["targetId"] = sstr(*targetId);
    body["reason"] = sstr(reason);
    if (!details.isEmpty())
        body["details"] = sstr(details);
    if (!reportedText.isEmpty())
        body["reportedText"] = sstr(reportedText);
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Report"), std::move(o));
    co_return r.success;
}

}  // namespace casoru
