#include "app/services/billing_service.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {
constexpr qint64 kMaxConfigBytes = 1024 * 1024;
struct BillingFallback {
    BuiltInBillingService service;
};
}  // namespace

BillingService& BillingService::current()
{
    ServiceRegistry& registry = ServiceRegistry::current();
    if (BillingService* provided = registry.tryGet<BillingService>())
        return *provided;
    return registry.state<BillingFallback>().service;
}

QCoro::Task<QList<Subscription>> BuiltInBillingService::listActive()
{
    QList<Subscription> configured;
    QFile file(appConfigPath());
    // The configuration file is small; a larger one is not ours to read here.
    if (file.size() <= kMaxConfigBytes && file.open(QIODevice::ReadOnly)) {
        const auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (doc.is_object() && doc.contains("activeProductIds") && doc["activeProductIds"].is_array()) {
            for (const auto& id : doc["activeProductIds"]) {
                if (id.is_string() && !id.get<std::string>().empty())
                    configured.append(Subscription{QString::fromStdString(id.get<std::string>())});
            }
        }
    }
    if (!configured.isEmpty())
        co_return configured;
    if (!logged_) {
        logged_ = true;
        debugPrint(QStringLiteral("[Billing] Active subscriptions are not available; no products are listed"));
    }
    co_return QList<Subscription>{};
}

QList<WalletBalance> walletsFromJson(const nlohmann::ordered_json& data)
{
    QList<WalletBalance> out;
    const nlohmann::ordered_json* rows = jsonread::firstPresent(data, {"value", "UserWalletsResponse", "wallets", "Wallets"});
    if (!rows || !rows->is_array())
        return out;
    for (const nlohmann::ordered_json& row : *rows) {
        const QString currency = jsonread::strOr(row, {"currencyIso"}).trimmed();
        const std::optional<qint64> amount = jsonread::integer(row, {"amountMinor"});
        if (currency.isEmpty() || !amount)
            continue;
        out.append(WalletBalance{currency.toUpper(), *amount});
    }
    return out;
}

QCoro::Task<QList<WalletBalance>> BuiltInBillingService::listWallets(QString userId)
{
    if (userId.isEmpty() || userId == QLatin1String(".") || userId == QLatin1String(".."))
        throw ApiException(std::nullopt, QStringLiteral("Not a user id"));
    const QString path = QStringLiteral("/wallet/") + QString::fromLatin1(encodePathSegment(userId));
    const ApiResponse r = co_await ApiClient::request(path);
    co_return walletsFromJson(r.dataOrEmpty());
}

QCoro::Task<QList<WalletBalance>> FixedBillingService::listWallets(QString userId)
{
    Q_UNUSED(userId);
    co_return wallets_;
}

QCoro::Task<QList<Subscription>> FixedBillingService::listActive()
{
    QList<Subscription> out;
    for (const QString& id : productIds_)
        out.append(Subscription{id});
    co_return out;
}

}  // namespace casoru
