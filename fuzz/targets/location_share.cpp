// The location sharing readers over any answer data: the state and a grant's
// consumer never fail, keep only object consumers in the server's order, and
// read an expiry only as a valid UTC time. The same data read twice gives
// the same state, and the active consumers are a part of all of them.
#include "app/services/location_share.h"
#include "app/core/json_depth.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(location_share)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray body = in.rest();
    bool tooDeep = false;
    const nlohmann::ordered_json doc = casoru::parseJsonBounded(body, nullptr, &tooDeep);
    if (doc.is_discarded() || tooDeep)
        return 0;

    const casoru::LocationSharingState state = casoru::LocationShareApi::readState(doc);
    CASORU_FUZZ_CHECK(state == casoru::LocationShareApi::readState(doc));
    qsizetype objects = 0;
    if (doc.is_object() && doc.contains("consumers") && doc["consumers"].is_array()) {
        for (const auto& entry : doc["consumers"])
            objects += entry.is_object() ? 1 : 0;
    }
    CASORU_FUZZ_CHECK(state.consumers.size() == objects);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QList<casoru::LocationShareConsumer> active = state.activeConsumers(now);
    CASORU_FUZZ_CHECK(active.size() <= state.consumers.size());
    for (const casoru::LocationShareConsumer& c : state.consumers) {
        if (c.expiresAt) {
            CASORU_FUZZ_CHECK(c.expiresAt->isValid() && c.expiresAt->timeSpec() == Qt::UTC);
        }
        CASORU_FUZZ_CHECK(c.isExpired(now) != active.contains(c));
    }

    const casoru::LocationShareConsumer granted = casoru::LocationShareConsumer::fromMap(doc);
    if (!doc.is_object()) {
        CASORU_FUZZ_CHECK(granted == casoru::LocationShareConsumer{});
    }
    return 0;
}
