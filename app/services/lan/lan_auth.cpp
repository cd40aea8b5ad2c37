/*
 * Makes and checks keyed signatures over a request's text. sign and verify both go through mac,
 * which decodes the key text and hashes the string that canonical builds, so a change to the
 * fields or separators there must reach signer and verifier together. verify runs parse first,
 * then the key id, time window and MAC checks, and touches the one piece of outside state, the
 * caller's nonce record, last.
 */
#include "app/services/lan/lan_auth.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include "app/core/clock.h"
#include "app/services/lan/lan_nonce_record.h"

namespace casoru {

std::optional<QByteArray> LanAuth::decodeKey(const QString& psk)
{
    QByteArray text = psk.trimmed().toLatin1();
    if (text.isEmpty() || psk.trimmed().size() != text.size())
        return std::nullopt;
    // Restores omitted padding: 43 characters gain one '=' to make 44, which decode to 32 bytes.
    while (text.size() % 4 != 0)
        text.append('=');
    // Both alphabets: the URL-safe one becomes the standard one.
    text.replace('-', '+').replace('_', '/');
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

QString LanAuth::canonical(const QString& body, const QString& method, const QString& nonce, const QString& path,
                           qint64 ts)
{
    // Uppercasing makes "post" and "POST" sign alike; the path is taken as given. The body comes
    // last, so line feeds in it shift no other field.
    return method.toUpper() + QLatin1Char('\n') + path + QLatin1Char('\n') + QString::number(ts) + QLatin1Char('\n') +
        nonce + QLatin1Char('\n') + body;
}

QString LanAuth::mac(const QString& body, const QString& method, const QString& nonce, const QString& path,
                     const QString& psk, qint64 ts)
{
    const std::optional<QByteArray> key = decodeKey(psk);
    if (!key)
        return {};
    const QByteArray digest = QMessageAuthenticationCode::hash(canonical(body, method, nonce, path, ts).toUtf8(), *key,
                                                               QCryptographicHash::Sha256);
    // 32 digest bytes give 44 characters, so an empty result from mac means an undecodable key.
    return QString::fromLatin1(digest.toBase64());
}

QString LanAuth::sign(const QString& body, const QString& method, const QString& nonce, const QString& path,
                      const QString& psk, const QString& keyId, qint64 ts)
{
    const QString m = mac(body, method, nonce, path, psk, ts);
    if (m.isEmpty())
        return {};
    // keyId and nonce go in unchecked and must hold no ':', or parse counts more than four parts
    // and refuses the header.
    return keyId + QLatin1Char(':') + QString::number(ts) + QLatin1Char(':') + nonce + QLatin1Char(':') + m;
}

std::optional<LanAuthHeader> LanAuth::parse(const QString& headerValue)
{
    const QStringList parts = headerValue.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return std::nullopt;
    LanAuthHeader h;
    h.keyId = parts[0];
    bool ok = false;
    const QString& tsText = parts[1];
    // Decimal digits with an optional sign only (no blanks, no "0x").
    for (int i = 0; i < tsText.size(); ++i) {
        const QChar c = tsText[i];
        // isDigit also accepts digits of other scripts, hence the bound of 128. An empty text or a
        // lone sign passes this loop and fails in toLongLong, as does a value beyond 64 bits.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return std::nullopt;
    }
    h.ts = tsText.toLongLong(&ok, 10);
    h.nonce = parts[2];
    h.mac = parts[3];
    if (h.keyId.isEmpty() || !ok || h.nonce.isEmpty() || h.mac.isEmpty())
        return std::nullopt;
    return h;
}

bool LanAuth::verify(const QString& body, const QString& headerValue, const QString& method, const QString& path,
                     const QString& psk, const QString& expectedKeyId, LanNonceRecord& record)
{
    const std::optional<LanAuthHeader> h = parse(headerValue);
    if (!h || h->keyId != expectedKeyId)
        return false;
    // The header's time is compared, not subtracted: any 64-bit value may
    // stand there, and now minus it can overflow.
    const qint64 now = nowSecs();
    // Both ends are included: at second 1000, stamps from 970 to 1030 pass.
    if (h->ts < now - kMaxSkewSecs || h->ts > now + kMaxSkewSecs)
        return false;
    const QString expected = mac(body, method, h->nonce, path, psk, h->ts);
    // Equal lengths also keep the loop below within h->mac.
    if (expected.isEmpty() || expected.size() != h->mac.size())
        return false;
    ushort difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= expected[i].unicode() ^ h->mac[i].unicode();
    if (difference != 0)
        return false;
    return record.consume(h->keyId, h->nonce, h->ts);
}

QString LanAuth::newNonce()
{
    QByteArray bytes(9, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    // Nine bytes divide evenly by three, so no padding arises, and the alphabet has no ':' that
    // would split the header.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

qint64 LanAuth::nowSecs()
{
    return Clock::instance().nowMs() / 1000;
}

}  // namespace casoru
