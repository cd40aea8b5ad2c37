// Opening a page of the web site signed in, through a one-time hand-off code.
#include "app/platform/app_config.h"
#include "app/platform/url_opener.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/web_handoff.h"

namespace casoru {

QCoro::Task<std::optional<QString>> WebHandoff::mintHandoffCode()
{
    try {
        const SessionRecord session = co_await AuthStorage::read();
        if (!session.token || session.token->isEmpty())
            co_return std::nullopt;
        Json body = Json::object();
        if (session.refreshToken && !session.refreshToken->isEmpty())
            body["refreshToken"] = session.refreshToken->toStdString();
        if (session.role && !session.role->isEmpty())
            body["role"] = session.role->toStdString();
        ApiRequestOptions options;
        options.method = QStringLiteral("POST");
        options.body = body;
        // A refused session gives the signed-out page, not a session end.
        options.autoHandleUnauthorized = false;
        const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Token/HandoffCode"), options);
        if (!answer.success || !answer.data)
            co_return std::nullopt;
        const Json& data = *answer.data;
        for (const char* key : {"code", "Code", "value"}) {
            const auto it = data.find(key);
            if (it == data.end() || it->is_null())
                continue;
            const QString code =
                it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
            if (code.isEmpty())
                break;
            co_return code;
        }
        co_return std::nullopt;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> WebHandoff::openWebAuthed(QString path, Query extraQuery)
{
    const QString target = targetPath(path, extraQuery);
    const std::optional<QString> code = co_await mintHandoffCode();
    const QUrl url = pageUrl(QUrl(casoru::webBaseUrl()), target, code);
    co_return UrlOpener::instance().openUrl(url);
}

}  // namespace casoru
