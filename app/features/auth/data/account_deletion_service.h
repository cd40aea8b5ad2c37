#pragma once
// The REST client of account deletion and data export.
//
//   AccountDeletionCodeInfo info = co_await AccountDeletionService::requestDeletionCode();
//   co_await AccountDeletionService::deleteAccount(std::nullopt, code);   // DeleteAccountException
//   co_await AccountDeletionService::requestDataExport();                // DataExportException

#include <QString>

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

struct AccountDeletionCodeInfo {
    bool codeRequired = false;
    std::optional<QString> sentTo;

    // From the answer's data map: "codeRequired" (else "CodeRequired"),
    // true only for the value true; "sentTo" (else "SentTo") as text, none
    // when absent or empty.
    static AccountDeletionCodeInfo fromData(const nlohmann::ordered_json& data);
};

class DeleteAccountException : public std::runtime_error {
public:
    DeleteAccountException(QString message, bool badCredential);
    const QString& message() const { return message_; }
    // The password or code was refused.
    bool badCredential() const { return badCredential_; }
    // "DeleteAccountException(<message>, badCredential=<true|false>)"
    QString toString() const;

private:
    QString message_;
    bool badCredential_;
};

class DataExportException : public std::runtime_error {
public:
    explicit DataExportException(QString message);
    const QString& message() const { return message_; }
    // "DataExportException(<message>)"
    QString toString() const;

private:
    QString message_;
};

class AccountDeletionService {
public:
    // POST "/Account/delete/request-code".
    static QCoro::Task<AccountDeletionCodeInfo> requestDeletionCode();
    // POST "/Account/delete" with {"confirm": "DELETE"} plus a non-empty
    // password or code; a 401 reaches here (no token refresh, no session end).
    static QCoro::Task<> deleteAccount(std::optional<QString> password = std::nullopt,
                                       std::optional<QString> code = std::nullopt);
    // POST "/Account/data-export".
    static QCoro::Task<> requestDataExport();
};

}  // namespace casoru
