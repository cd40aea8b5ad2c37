#pragma once
// Signs and checks LAN call requests and beacons with the account's LAN key
// (LanCredentials, LanAuth). Every installation holding the same key can
// signal every other; the replay set is shared by requests and beacons and
// lives with the application's root.
//
//   std::optional<QString> h = co_await LanCallAuth::signHeader(body, "POST", "/call/offer");
//   bool ok = co_await LanCallAuth::verifyHeader(body, header, "POST", "/call/offer");
//   std::optional<QString> b = co_await LanCallAuth::signBeacon(beaconText);
//   bool ok = co_await LanCallAuth::verifyBeacon(header, beaconText);
//
// Without a stored key nothing is signed (nullopt) and nothing verifies.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class LanNonceRecord;

class LanCallAuth {
public:
    // What a beacon's signature covers in place of a request's method and
    // path: fixed on every installation and no request's method or path.
    static constexpr const char* kBeaconMethod = "BEACON";
    static constexpr const char* kBeaconPath = "/lan/beacon";

    static QCoro::Task<std::optional<QString>> signHeader(QString body, QString method, QString path);
    static QCoro::Task<std::optional<QString>> signBeacon(QString body);
    static QCoro::Task<bool> verifyHeader(QString body, QString header, QString method, QString path);
    static QCoro::Task<bool> verifyBeacon(QString header, QString body);

    // The nonces already accepted (per application root).
    static LanNonceRecord& replaySet();
};

}  // namespace casoru
