/*
 * Loads the signed-in user's wallet balances into a row model, and reads the currency or product a
 * page was opened with from its route arguments. load() marks the state as loading and spawns
 * fetch(), which reads the session, asks the billing service and turns the answer into rows of
 * text. changed() goes out at the start and again once the rows are in, and loading_ keeps a
 * second load from starting in between. The route helpers keep no state.
 */
#include "app/features/company/presentation/wallet_screen_state.h"

#include <QPointer>
#include <QVariantMap>

#include "app/core/spawn.h"
#include "app/features/company/presentation/payment_method_sheet_state.h"
#include "app/services/billing_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

WalletScreenState::WalletScreenState(QObject* parent)
    : QObject(parent), wallets_({QStringLiteral("code"), QStringLiteral("amountText")}, QStringLiteral("code"))
{}

void WalletScreenState::load()
{
    if (loading_)
        return;
    loading_ = true;
    error_.clear();
    emit changed();
    spawnGuarded(fetch(), QStringLiteral("wallet.load"));
}

QCoro::Task<> WalletScreenState::fetch()
{
    // The page can be destroyed while either await is pending, so self is tested before a member
    // is touched again.
    QPointer<WalletScreenState> self(this);
    QString failure;
    QList<WalletBalance> balances;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        if (!self)
            co_return;
        balances = co_await BillingService::current().listWallets(session.userId.value_or(QString()));
    } catch (const ApiException& e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    // After an ApiException balances is still empty, so the earlier rows are cleared and only the
    // error is left to show.
    QList<QVariantMap> rows;
    // The wallet's minor units are cents for every currency it holds today.
    for (const WalletBalance& b : balances)
        rows.append(QVariantMap{{QStringLiteral("code"), b.currencyIso},
                                {QStringLiteral("amountText"), formatMinorUnits(b.amountMinor, 100)}});
    wallets_.setRows(std::move(rows));
    loading_ = false;
    error_ = failure.isEmpty() ? QString() : QStringLiteral("Could not load your wallet: ") + failure;
    emit changed();
}

QString CompanyRouteArgs::currency(const QVariant& arguments)
{
    // A bare string is the code itself: " gbp " gives "GBP". Other types go through toMap(), where
    // a missing key ends as "".
    if (arguments.typeId() == QMetaType::QString)
        return arguments.toString().trimmed().toUpper();
    return arguments.toMap().value(QStringLiteral("currency")).toString().trimmed().toUpper();
}

QString CompanyRouteArgs::productId(const QVariant& arguments)
{
    const QVariantMap map = arguments.toMap();
    const QString id = map.value(QStringLiteral("productId")).toString();
    return id.isEmpty() ? map.value(QStringLiteral("id")).toString() : id;
}

QString CompanyRouteArgs::productTitle(const QVariant& arguments)
{
    return arguments.toMap().value(QStringLiteral("title")).toString();
}

QString CompanyRouteArgs::productLabel(const QVariant& arguments)
{
    const QString title = productTitle(arguments);
    return title.isEmpty() ? productId(arguments) : title;
}

}  // namespace casoru
