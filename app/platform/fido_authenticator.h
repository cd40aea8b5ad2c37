#pragma once
// A FIDO2 authenticator (CTAP2): the security key that holds passkeys on this
// computer. The passkey layer (shared/services/passkey_platform.h) turns the
// service's WebAuthn options into these requests and the answers back into
// WebAuthn JSON; this interface only moves bytes to and from the device.
//
// FidoAuthenticator::instance() talks to USB/HID security keys through
// libfido2 (fido_authenticator_libfido2.h); tests install a fake with
// setInstance(). A ceremony waits for the user to touch the key, so its
// awaitables may take as long as the request's time-out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

class FidoError : public std::runtime_error {
public:
    enum class Kind {
        noDevice,     // no authenticator is connected
        cancelled,    // the user (or the application) cancelled, or refused on the key
        timedOut,     // nobody touched the key in time
        pinRequired,  // the key wants its PIN, which this layer does not ask for
        refused,      // the key refused the request (no such credential, already registered…)
        failed,       // anything else: transport, protocol, unsupported option
    };
    FidoError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct FidoAssertionRequest {
    QString rpId;
    QByteArray clientDataJson;           // hashed by the authenticator layer
    QList<QByteArray> allowCredentials;  // empty: any discoverable credential of rpId
    bool userVerification = false;       // true: the key must verify the user itself
    int timeoutMs = 60000;
};

struct FidoAssertion {
    QByteArray credentialId;
    QByteArray authenticatorData;  // raw bytes (not CBOR-wrapped)
    QByteArray signature;
    QByteArray userHandle;  // empty when the key returned none
};

struct FidoCredentialRequest {
    QString rpId;
    QString rpName;
    QByteArray userId;
    QString userName;
    QString userDisplayName;
    QByteArray clientDataJson;
    int algorithm = -7;  // COSE algorithm identifier
    QList<QByteArray> excludeCredentials;
    bool residentKey = false;
    bool userVerification = false;
    int timeoutMs = 60000;
};

struct FidoCredential {
    QByteArray credentialId;
    QString format;                   // attestation statement format ("packed", "none"…)
    QByteArray authenticatorData;     // raw bytes
    QByteArray attestationStatement;  // CBOR-encoded map, as the key produced it
    QStringList transports;
};

class FidoAuthenticator {
public:
    virtual ~FidoAuthenticator() = default;

    // Whether an authenticator is connected now. Raises FidoError(failed)
    // when the question itself fails.
    virtual QCoro::Task<bool> hasDevice() = 0;
    virtual QCoro::Task<FidoAssertion> getAssertion(FidoAssertionRequest request) = 0;
    virtual QCoro::Task<FidoCredential> makeCredential(FidoCredentialRequest request) = 0;
    // Cancels the ceremony in progress, if any; it then fails with Kind::cancelled.
    virtual void cancel() = 0;

    static FidoAuthenticator& instance();
    // Replaces the authenticator (tests); nullptr restores the libfido2 one.
    static std::unique_ptr<FidoAuthenticator> setInstance(std::unique_ptr<FidoAuthenticator> authenticator);
};

}  // namespace casoru
