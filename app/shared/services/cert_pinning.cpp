/*
 * Compares a certificate's public key with the pins listed for a host. evaluate() calls matches(),
 * which looks the host up in table() and has spkiPinOf() hash the key block that extractSpki()
 * cuts out of the DER bytes with the help of tlv(). The pins come from the configuration unless
 * setPinTable() has put an override in place.
 */
#include "app/shared/services/cert_pinning.h"

#include <QCryptographicHash>

#include "app/core/debug_print.h"
#include "app/platform/app_config.h"

namespace casoru {

namespace {

// The pins are a deployment setting: the configuration file's table. A
// build carries none of its own, so an installation without pins checks
// nothing beyond the platform's verification.
QHash<QString, QStringList> defaultPinTable()
{
    return appConfig().certificatePins;
}

std::optional<QHash<QString, QStringList>>& overrideTable()
{
    static std::optional<QHash<QString, QStringList>> t;
    return t;
}

QHash<QString, QStringList> table()
{
    // An override wins even when it is empty, which leaves every host without pins; only
    // resetPinTable() brings the configured table back.
    return overrideTable() ? *overrideTable() : defaultPinTable();
}

}  // namespace

bool CertPinning::isPinned(const QString& host)
{
    const auto t = table();
    const auto it = t.constFind(host.toLower());
    return it != t.constEnd() && !it->isEmpty();
}

bool CertPinning::evaluate(const QSslCertificate& certificate, const QString& host)
{
    if (!matches(certificate, host)) {
        debugPrint(
            QStringLiteral("[CertPinning] pin MISMATCH for %1 (mode=reportOnly) — allowed (report-only)").arg(host));
    }
    // Report-only: a mismatch never refuses the connection.
    return true;
}

// Also true when the host has no pins or no key can be read from the certificate, so evaluate()
// logs only an actual difference between pins.
bool CertPinning::matches(const QSslCertificate& certificate, const QString& host)
{
    const auto t = table();
    const auto it = t.constFind(host.toLower());
    if (it == t.constEnd() || it->isEmpty())
        return true;
    const auto pin = spkiPinOf(certificate.toDer());
    if (!pin)
        return true;
    return it->contains(*pin);
}

std::optional<QString> CertPinning::spkiPinOf(const QByteArray& der)
{
    const auto spki = extractSpki(der);
    if (!spki)
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(*spki, QCryptographicHash::Sha256).toBase64());
}

// Reads one DER element header: tag, length, start of content. The bytes 30 82 01 0A mean two
// length bytes, so the length is 0x010A = 266 and the content starts 4 bytes after position.
std::optional<CertPinning::Tlv> CertPinning::tlv(const QByteArray& bytes, qsizetype position)
{
    if (position < 0 || position + 2 > bytes.size())
        return std::nullopt;
    const auto byteAt = [&](qsizetype i) { return static_cast<quint8>(bytes.at(i)); };
    const quint8 tag = byteAt(position);
    const quint8 first = byteAt(position + 1);
    qsizetype header = 2;
    qint64 length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7f;
        // A count of 0 is the indefinite form, which DER does not allow. At most 4 length bytes
        // keep the value well inside qint64.
        if (count < 1 || count > 4 || position + 2 + count > bytes.size())
            return std::nullopt;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byteAt(position + 2 + i);
        header = 2 + count;
    }
    const qsizetype start = position + header;
    // Compared by subtraction, so a huge declared length cannot overflow a sum.
    if (length > bytes.size() - start)
        return std::nullopt;
    return Tlv{tag, start, static_cast<qsizetype>(length)};
}

std::optional<QByteArray> CertPinning::extractSpki(const QByteArray& der)
{
    const auto cert = tlv(der, 0);
    if (!cert || cert->tag != 0x30)
        return std::nullopt;
    const auto tbs = tlv(der, cert->contentStart);
    if (!tbs || tbs->tag != 0x30)
        return std::nullopt;
    const qsizetype s = tbs->contentStart;
    const qsizetype l = tbs->contentLength;
    qsizetype pos = s;

    // The version is optional: version 1 certificates leave it out, and pos then stays at the
    // serial number.
    auto element = tlv(der, pos);
    if (element && element->tag == 0xA0)
        pos = element->contentStart + element->contentLength;

    element = tlv(der, pos);
    if (!element || element->tag != 0x02)
        return std::nullopt;
    pos = element->contentStart + element->contentLength;

    // Signature algorithm, issuer, validity, subject.
    for (int i = 0; i < 4; ++i) {
        element = tlv(der, pos);
        if (!element || element->tag != 0x30 || pos > s + l)
            return std::nullopt;
        pos = element->contentStart + element->contentLength;
    }

    element = tlv(der, pos);
    if (!element || element->tag != 0x30)
        return std::nullopt;
    // Starts at the element's tag, not at its content, because the pin is the hash of the whole
    // encoded block including its header.
    return der.mid(pos, element->contentStart + element->contentLength - pos);
}

QHash<QString, QStringList> CertPinning::pinTable()
{
    return table();
}

void CertPinning::setPinTable(const QHash<QString, QStringList>& newTable)
{
    QHash<QString, QStringList> lowered;
    for (auto it = newTable.constBegin(); it != newTable.constEnd(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    overrideTable() = lowered;
}

void CertPinning::resetPinTable()
{
    overrideTable().reset();
}

}  // namespace casoru
