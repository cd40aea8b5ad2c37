#pragma once
// A security key for tests, behind the same interface as libfido2. It keeps
// the credentials it made (per relying party) and answers ceremonies with
// authenticator data laid out as CTAP2 does (rpIdHash, flags, counter, and
// for a new credential the attested credential data), so the WebAuthn layer
// above it and a fake service can check what they receive.
//
//   auto* key = new FakeFidoAuthenticator;
//   auto previous = FidoAuthenticator::setInstance(std::unique_ptr<FidoAuthenticator>(key));
//   key->nextFailure = FidoError::Kind::cancelled;   // the next ceremony fails so

#include <QList>

#include <optional>

#include "app/platform/fido_authenticator.h"

namespace casoru::testing {

class FakeFidoAuthenticator final : public FidoAuthenticator {
public:
    struct Stored {
        QString rpId;
        QByteArray credentialId;
        QByteArray userId;
        bool resident = false;
    };

    bool present = true;
    bool listingFails = false;  // hasDevice raises
    std::optional<FidoError::Kind> nextFailure;
    QList<Stored> credentials;
    QList<FidoAssertionRequest> assertionRequests;
    QList<FidoCredentialRequest> credentialRequests;
    quint32 counter = 0;
    int cancelCalls = 0;

    QCoro::Task<bool> hasDevice() override;
    QCoro::Task<FidoAssertion> getAssertion(FidoAssertionRequest request) override;
    QCoro::Task<FidoCredential> makeCredential(FidoCredentialRequest request) override;
    void cancel() override { ++cancelCalls; }

    // The authenticator data this key writes: SHA-256(rpId), flags, counter.
    static QByteArray authData(const QString& rpId, quint8 flags, quint32 counter, const QByteArray& attested = {});

private:
    void failIfAsked();
};

// Installs a fake key for the scope and restores the previous authenticator.
class ScopedFakeFido {
public:
    ScopedFakeFido();
    ~ScopedFakeFido();
    FakeFidoAuthenticator* operator->() const { return key_; }
    FakeFidoAuthenticator& key() const { return *key_; }

private:
    FakeFidoAuthenticator* key_;
    std::unique_ptr<FidoAuthenticator> previous_;
};

}  // namespace casoru::testing
