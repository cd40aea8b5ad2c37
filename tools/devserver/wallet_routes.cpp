// The demo account's wallet: 12.34 GBP and 5.00 EUR to begin with, kept in
// the store's "wallets" area by user id so that purchases that debit it
// (the AI credit packs) and the wallet page read one balance.
// GET "/wallet/<userId>" answers the caller's own wallets as a bare list of
// {currencyIso, amountMinor}; another user's id is refused.
#include "tools/devserver/demo_wallet.h"

namespace casoru::devserver {

Json& walletsOf(DevServer& dev, const QString& userId)
{
    Json& area = dev.store().areas["wallets"];
    if (!area.is_object())
        area = Json::object();
    Json& mine = area[userId.toStdString()];
    if (!mine.is_array())
        mine = Json::array(
            {Json{{"currencyIso", "GBP"}, {"amountMinor", 1234}}, Json{{"currencyIso", "EUR"}, {"amountMinor", 500}}});
    return mine;
}

namespace wallet_routes {

using casoru::testing::RecordedRequest;

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/wallet/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QString asked = r.path.mid(QStringLiteral("/wallet/").size());
        if (asked != *user)
            return DevServer::fail(403, QStringLiteral("Not your wallet"));
        return DevServer::ok(walletsOf(dev, *user));
    });
});

}  // namespace wallet_routes
}  // namespace casoru::devserver
