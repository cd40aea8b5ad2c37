#pragma once
// The signature that requests on the local network carry (to a plug, a
// hardware camera's stream, another installation for LAN calls), made with
// the account's LAN key (LanCredentials):
//
//   X-CaSORU-Auth: <keyId>:<ts>:<nonce>:<mac>
//
// ts is whole seconds since the epoch (UTC), the nonce a random text without
// ":", and mac the Base64 HMAC-SHA256, under the Base64-decoded key, of the
// canonical string METHOD "\n" path "\n" ts "\n" nonce "\n" body (UTF-8; the
// path without scheme, host or query; the body exactly as sent).
//
//   QString h = LanAuth::sign(body, "POST", LanAuth::newNonce(), "/status", psk, keyId, ts);
//   bool ok = LanAuth::verify(body, h, "POST", "/status", psk, keyId, record);
//
// verify checks the key id, the ±30 s window and the MAC (in constant time)
// before it records the nonce, so only authenticated requests use up a place
// in the record.

#include <QByteArray>
#include <QString>

#include <optional>

namespace casoru {

class LanNonceRecord;

struct LanAuthHeader {
    QString keyId;
    qint64 ts = 0;
    QString nonce;
    QString mac;
};

class LanAuth {
public:
    static constexpr const char* kHeaderName = "X-CaSORU-Auth";
    static constexpr qint64 kMaxSkewSecs = 30;

    // Empty when the key does not decode to at least one byte.
    static QString sign(const QString& body, const QString& method, const QString& nonce, const QString& path,
                        const QString& psk, const QString& keyId, qint64 ts);
    static QString mac(const QString& body, const QString& method, const QString& nonce, const QString& path,
                       const QString& psk, qint64 ts);
    static QString canonical(const QString& body, const QString& method, const QString& nonce, const QString& path,
                             qint64 ts);
    static std::optional<LanAuthHeader> parse(const QString& headerValue);
    static bool verify(const QString& body, const QString& headerValue, const QString& method, const QString& path,
                       const QString& psk, const QString& expectedKeyId, LanNonceRecord& record);

    // The key text (standard or URL-safe Base64, padding optional, blanks
    // around it ignored) as bytes; nullopt when it is not Base64 or empty.
    static std::optional<QByteArray> decodeKey(const QString& psk);
    // 9 bytes from the system's secure generator as URL-safe Base64 (12 characters).
    static QString newNonce();
    // The current time on the application clock, whole seconds since the epoch.
    static qint64 nowSecs();
};

}  // namespace casoru
