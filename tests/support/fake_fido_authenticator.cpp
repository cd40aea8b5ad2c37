/*
 * Plays a security key in memory: the ceremonies search or extend one list of stored credentials
 * and return authenticator data as bytes a caller can parse. Each ceremony first records its
 * request, then passes the scripted-failure check, so failed requests are still on record. One
 * signature counter serves all credentials and rises only when a ceremony succeeds. The scoped
 * helper at the end installs such a key as the process's authenticator and puts the earlier one
 * back.
 */
#include "tests/support/fake_fido_authenticator.h"

#include <QCryptographicHash>

namespace casoru::testing {

QByteArray FakeFidoAuthenticator::authData(const QString& rpId, quint8 flags, quint32 counter,
                                           const QByteArray& attested)
{
    QByteArray out = QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
    out.append(static_cast<char>(flags));
    // Big-endian, as WebAuthn lays the counter out: 258 becomes 00 00 01 02.
    for (int s = 24; s >= 0; s -= 8)
        out.append(static_cast<char>((counter >> s) & 0xff));
    out.append(attested);
    return out;
}

void FakeFidoAuthenticator::failIfAsked()
{
    // An absent key is reported first and leaves nextFailure set, so that failure still waits for
    // the first ceremony after the key is present again.
    if (!present)
        throw FidoError(FidoError::Kind::noDevice, "No security key is connected");
    if (nextFailure) {
        const auto kind = *nextFailure;
        // Cleared before the throw, so one setting fails exactly one ceremony.
        nextFailure.reset();
        throw FidoError(kind,
                        kind == FidoError::Kind::cancelled ? "The security key request was canceled"
                                                           : "The security key request failed");
    }
}

QCoro::Task<bool> FakeFidoAuthenticator::hasDevice()
{
    if (listingFails)
        throw FidoError(FidoError::Kind::failed, "Could not list security keys");
    co_return present;
}

QCoro::Task<FidoAssertion> FakeFidoAuthenticator::getAssertion(FidoAssertionRequest request)
{
    assertionRequests.append(request);
    failIfAsked();
    const Stored* match = nullptr;
    for (const Stored& c : credentials) {
        if (c.rpId != request.rpId)
            continue;
        // Without an allow list only resident credentials can be found; with one, residency does
        // not matter. The first match in list order wins.
        if (request.allowCredentials.isEmpty() ? c.resident : request.allowCredentials.contains(c.credentialId)) {
            match = &c;
            break;
        }
    }
    if (!match)
        throw FidoError(FidoError::Kind::refused, "The security key holds no passkey for this account");
    FidoAssertion out;
    out.credentialId = match->credentialId;
    // 0x01 is user present and 0x04 user verified, hence 0x05 for both.
    out.authenticatorData = authData(request.rpId, request.userVerification ? 0x05 : 0x01, ++counter);
    const QByteArray hash = QCryptographicHash::hash(request.clientDataJson, QCryptographicHash::Sha256);
    // Not a real signature: the fake service checks that it covers this
    // ceremony's client data.
    out.signature = QByteArray("sig:") + hash;
    if (match->resident)
        out.userHandle = match->userId;
    co_return out;
}

QCoro::Task<FidoCredential> FakeFidoAuthenticator::makeCredential(FidoCredentialRequest request)
{
    credentialRequests.append(request);
    failIfAsked();
    for (const Stored& c : credentials) {
        if (c.rpId == request.rpId && request.excludeCredentials.contains(c.credentialId))
            throw FidoError(FidoError::Kind::refused, "The security key already holds a passkey for this account");
    }
    Stored made;
    made.rpId = request.rpId;
    made.userId = request.userId;
    made.resident = request.residentKey;
    // The number is the list size plus one: the first id is "cred-1" and eight 0x7f bytes, 14
    // bytes in all, so its length field below is 00 0e.
    made.credentialId = QByteArray("cred-") + QByteArray::number(credentials.size() + 1) + QByteArray(8, '\x7f');
    credentials.append(made);

    // Attested credential data: AAGUID (zero), id length, id, a COSE key stub.
    QByteArray attested(16, '\0');
    attested.append(static_cast<char>((made.credentialId.size() >> 8) & 0xff));
    attested.append(static_cast<char>(made.credentialId.size() & 0xff));
    attested.append(made.credentialId);
    attested.append(QByteArray::fromHex("a10102"));  // {1: 2} (kty EC2)

    FidoCredential out;
    out.credentialId = made.credentialId;
    out.format = QStringLiteral("none");
    // 0x40 says that attested credential data follows; without it a parser would not expect the
    // bytes appended after the counter.
    out.authenticatorData = authData(request.rpId, request.userVerification ? 0x45 : 0x41, ++counter, attested);
    // 0xa0 is the empty CBOR map, the statement that goes with the "none" format.
    out.attestationStatement = QByteArray(1, static_cast<char>(0xa0));
    out.transports = {QStringLiteral("usb")};
    co_return out;
}

ScopedFakeFido::ScopedFakeFido() : key_(new FakeFidoAuthenticator)
{
    // Ownership passes to the registry here; key_ stays a plain pointer, valid only while the fake
    // is installed.
    previous_ = FidoAuthenticator::setInstance(std::unique_ptr<FidoAuthenticator>(key_));
}

ScopedFakeFido::~ScopedFakeFido()
{
    FidoAuthenticator::setInstance(std::move(previous_));
}

}  // namespace casoru::testing
