// The LAN request header: parse any header value, verify it against a body,
// and sign the fuzzed request parts, which must then verify exactly once.
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_nonce_record.h"
#include "fuzz/fuzz_target.h"

// Takes header, method, path and key from one input line each and the body from what remains, then
// runs two separate passes: the raw header as given, and a header signed here from the same parts.
CASORU_FUZZ_TARGET(lan_auth)
{
    casoru::fuzz::Input in(data, size);
    const QString header = in.lineText();
    const QString method = in.lineText();
    const QString path = in.lineText();
    const QString psk = in.lineText();
    const QString body = in.restText();

    if (const auto parsed = casoru::LanAuth::parse(header)) {
        CASORU_FUZZ_CHECK(!parsed->keyId.isEmpty() && !parsed->nonce.isEmpty() && !parsed->mac.isEmpty());
        CASORU_FUZZ_CHECK(!parsed->keyId.contains(QLatin1Char(':')));
    }
    casoru::LanNonceRecord record;
    (void)casoru::LanAuth::verify(body, header, method, path, psk, QStringLiteral("key-1"), record);
    // Verified again under the key id the header itself names, so a mismatch with "key-1" cannot
    // be what ends the check.
    if (const auto parsed = casoru::LanAuth::parse(header))
        (void)casoru::LanAuth::verify(body, header, method, path, psk, parsed->keyId, record);

    (void)casoru::LanAuth::decodeKey(psk);
    const QString nonce = casoru::LanAuth::newNonce();
    const QString signedHeader =
        casoru::LanAuth::sign(body, method, nonce, path, psk, QStringLiteral("key-1"), casoru::LanAuth::nowSecs());
    // An empty result is accepted only when the key does not decode; a decodable key must sign
    // whatever the method, path and body hold.
    if (signedHeader.isEmpty()) {
        CASORU_FUZZ_CHECK(!casoru::LanAuth::decodeKey(psk));
        return 0;
    }
    // Kept apart from the record above, so nothing the raw header left there can sway this pass.
    casoru::LanNonceRecord fresh;
    CASORU_FUZZ_CHECK(casoru::LanAuth::verify(body, signedHeader, method, path, psk, QStringLiteral("key-1"), fresh));
    // Must reuse the same record: the nonce noted by the first success is what makes this repeat
    // fail.
    CASORU_FUZZ_CHECK(!casoru::LanAuth::verify(body, signedHeader, method, path, psk, QStringLiteral("key-1"), fresh));
    return 0;
}
