// A saved account as the store reads it back: whatever reads, writes out and
// reads back as the same account.
#include "app/shared/services/account_store.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(saved_account)
{
    const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    const casoru::SavedAccount account = casoru::SavedAccount::fromJson(json);
    CASORU_FUZZ_CHECK(casoru::SavedAccount::fromJson(account.toJson()) == account);
    const casoru::SavedAccount merged = account.mergedWith(casoru::SavedAccount::fromJson(json));
    CASORU_FUZZ_CHECK(merged == account);
    (void)account.label();
    return 0;
}
