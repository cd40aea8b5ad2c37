#pragma once
// The user's active product subscriptions, as far as the AI runners view
// needs them. The wallet's own request is not defined yet, so the built-in
// service answers none (and says so once in the debug log), unless the
// configuration file names products ({"activeProductIds": ["<id>"]}, which
// the local devserver writes for its demo product); tests install their own.
//
//   const QList<Subscription> active = co_await BillingService::current().listActive();
//   ServiceRegistry::current().provide<BillingService>(std::make_unique<FixedBillingService>(ids));

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace casoru {

struct Subscription {
    QString productId;  // empty when the entitlement names none
    bool operator==(const Subscription&) const = default;
};

class BillingService {
public:
    virtual ~BillingService() = default;
    virtual QCoro::Task<QList<Subscription>> listActive() = 0;

    // The service of the current registry; the built-in one when none was provided.
    static BillingService& current();
};

// Answers the configuration file's "activeProductIds" (non-empty texts); none
// when it names none, and then the first call writes one debug line.
class BuiltInBillingService : public BillingService {
public:
    QCoro::Task<QList<Subscription>> listActive() override;

private:
    bool logged_ = false;
};

// Answers one active subscription per given product id, in order.
class FixedBillingService : public BillingService {
public:
    explicit FixedBillingService(QStringList productIds) : productIds_(std::move(productIds)) {}
    QCoro::Task<QList<Subscription>> listActive() override;

private:
    QStringList productIds_;
};

}  // namespace casoru
