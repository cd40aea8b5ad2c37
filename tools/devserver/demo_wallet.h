#pragma once
// The caller's wallets in the local backend's store: a list of
// {currencyIso, amountMinor}, made with the demo balances on first use.
// Areas that charge the wallet (the AI credit packs) debit these entries,
// so the wallet page reads the balance they leave.

#include <QString>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {

// A reference into the store's areas: adding another area moves it, so take
// it after every other area the caller holds a reference into exists.
Json& walletsOf(DevServer& dev, const QString& userId);

}  // namespace casoru::devserver
