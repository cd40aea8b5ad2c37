#include "app/features/auth/data/account_deletion_service.h"

#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"

namespace casoru {

namespace {

const nlohmann::ordered_json* field(const nlohmann::ordered_json& data, const char* key, const char* alternative)
{
    if (!data.is_object())
        return nullptr;
    auto it = data.find(key);
    if (it == data.end())
        it = data.find(alternative);
    return it == data.end() ? nullptr : &*it;
}

QString asText(const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace

AccountDeletionCodeInfo AccountDeletionCodeInfo::fromData(const nlohmann::ordered_json& data)
{
    AccountDeletionCodeInfo info;
    if (const auto* required = field(data, "codeRequired", "CodeRequired"))
        info.codeRequired = required->is_boolean() && required->get<bool>();
    if (const auto* sentTo = field(data, "sentTo", "SentTo")) {
        const QString text = asText(*sentTo);
        if (!text.isEmpty())
            info.sentTo = text;
    }
    return info;
}

DeleteAccountException::DeleteAccountException(QString message, bool badCredential)
    : std::runtime_error(message.toStdString()), message_(std::move(message)), badCredential_(badCredential)
{}

QString DeleteAccountException::toString() const
{
    return QStringLiteral("DeleteAccountException(") + message_ + QStringLiteral(", badCredential=") +
        (badCredential_ ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

DataExportException::DataExportException(QString message)
    : std::runtime_error(message.toStdString()), message_(std::move(message))
{}

QString DataExportException::toString() const
{
    return QStringLiteral("DataExportException(") + message_ + QStringLiteral(")");
}

QCoro::Task<AccountDeletionCodeInfo> AccountDeletionService::requestDeletionCode()
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Account/delete/request-code"), options);
    co_return AccountDeletionCodeInfo::fromData(response.dataOrEmpty());
}

QCoro::Task<> AccountDeletionService::deleteAccount(std::optional<QString> password, std::optional<QString> code)
{
    nlohmann::ordered_json body{{"confirm", "DELETE"}};
    if (password && !password->isEmpty())
        body["password"] = password->toStdString();
    const bool withCode = code && !code->isEmpty();
    if (withCode)
        body["code"] = code->toStdString();
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.body = body;
    options.autoHandleUnauthorized = false;
    try {
        co_await ApiClient::request(QStringLiteral("/Account/delete"), options);
    } catch (const SessionExpiredException&) {
        throw;  // the session ended before the request: no credential was refused
    } catch (const ApiException& e) {
        if (e.status() == 401) {
            throw DeleteAccountException(withCode
                                             ? QStringLiteral("That code didn't work — it may be wrong or expired.")
                                             : QStringLiteral("That password didn't match."),
                                         true);
        }
        throw DeleteAccountException(
            e.message().isEmpty() ? QStringLiteral("Couldn't delete your account — please try again.") : e.message(),
            false);
    }
}

QCoro::Task<> AccountDeletionService::requestDataExport()
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    try {
        co_await ApiClient::request(QStringLiteral("/Account/data-export"), options);
    } catch (const ApiException& e) {
        throw DataExportException(e.message().isEmpty()
                                      ? QStringLiteral("Couldn't submit the export request — please try again.")
                                      : e.message());
    }
}

}  // namespace casoru
