#pragma once
// The user's active product subscriptions, as far as the AI runners view
// needs them, and the user's wallet balances. The wallet's own request is not defined yet, so the built-in
// service answers none (and says so once in the debug log), unless the
// configuration file names products ({"activeProductIds": ["<id>"]}, which
// the local devserver writes for its demo product); tests install their own.
//
//   const QList<Subscription> active = co_await BillingService::current().listActive();
//   const QList<WalletBalance> wallets = co_await BillingService::current().listWallets(userId);
//   ServiceRegistry::current().provide<BillingService>(std::make_unique<FixedBillingService>(ids));

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

struct Subscription {
    QString productId;  // empty when the entitlement names none
    bool operator==(const Subscription&) const = default;
};

// One currency's balance in the wallet, in its minor units (cents).
struct WalletBalance {
    QString currencyIso;
    qint64 amountMinor = 0;
    bool operator==(const WalletBalance&) const = default;
};

class BillingService {
public:
    virtual ~BillingService() = default;
    virtual QCoro::Task<QList<Subscription>> listActive() = 0;
    // GET "/wallet/<userId>"; a failed request raises ApiException, and so
    // does an id that is no single path segment ("", "." or ".."), before
    // anything is sent.
    virtual QCoro::Task<QList<WalletBalance>> listWallets(QString userId) = 0;

    // The service of the current registry; the built-in one when none was provided.
    static BillingService& current();
};

// Answers the configuration file's "activeProductIds" (non-empty texts); none
// when it names none, and then the first call writes one debug line.
class BuiltInBillingService : public BillingService {
public:
    QCoro::Task<QList<Subscription>> listActive() override;
    QCoro::Task<QList<WalletBalance>> listWallets(QString userId) override;

private:
    bool logged_ = false;
};

// Answers one active subscription per given product id, in order, and the
// given wallets for every user.
class FixedBillingService : public BillingService {
public:
    explicit FixedBillingService(QStringList productIds, QList<WalletBalance> wallets = {})
        : productIds_(std::move(productIds)), wallets_(std::move(wallets))
    {
    }
    QCoro::Task<QList<Subscription>> listActive() override;
    QCoro::Task<QList<WalletBalance>> listWallets(QString userId) override;

private:
    QStringList productIds_;
    QList<WalletBalance> wallets_;
};

// The wallets of a "/wallet/<userId>" answer's data: the list under
// "value", "UserWalletsResponse", "wallets" or "Wallets"; an entry without a
// currency or with an amount that is no whole number is left out.
QList<WalletBalance> walletsFromJson(const nlohmann::ordered_json& data);

}  // namespace casoru
