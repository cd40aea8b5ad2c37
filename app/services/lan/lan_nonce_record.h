#pragma once
// The nonces of LAN signatures already accepted, so that a captured request
// cannot be played again. One record serves everything that checks LAN
// signatures in this process (device fakes, LAN call signalling), which is
// why it is an object that the checkers share rather than part of LanAuth.
//
// Only requests whose signature was verified are recorded (junk cannot push
// real entries out), and each entry is kept until its time stamp has left
// the acceptance window (ts + 30 s), so a nonce is never forgotten while its
// request could still be accepted. Should the record ever fill up with live
// entries, new requests are refused rather than old entries forgotten.
//
//   LanNonceRecord record;
//   if (!record.consume(keyId, nonce, ts)) ... // seen before: refuse

#include <QHash>
#include <QString>

#include <map>

namespace casoru {

class LanNonceRecord {
public:
    static constexpr qint64 kWindowSecs = 30;
    static constexpr int kMaxEntries = 8192;

    // True when keyId + nonce was not seen and is now recorded until ts + 30 s;
    // false for a replay, or when the record is full of live entries.
    bool consume(const QString& keyId, const QString& nonce, qint64 ts);

    int size() const { return static_cast<int>(expiry_.size()); }
    void clear();

private:
    void prune(qint64 nowSecs);

    QHash<QString, qint64> expiry_;            // key -> last second it is kept
    std::multimap<qint64, QString> byExpiry_;  // for pruning in order
};

}  // namespace casoru
