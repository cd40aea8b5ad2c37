#pragma once
// FidoAuthenticator over libfido2: the first FIDO2 security key found on
// USB/HID. Every libfido2 call blocks (a ceremony waits for a touch), so each
// runs on a worker thread; one ceremony at a time.

#include <memory>

#include "app/platform/fido_authenticator.h"

namespace casoru {

class Fido2Authenticator final : public FidoAuthenticator {
public:
    Fido2Authenticator();
    ~Fido2Authenticator() override;

    QCoro::Task<bool> hasDevice() override;
    QCoro::Task<FidoAssertion> getAssertion(FidoAssertionRequest request) override;
    QCoro::Task<FidoCredential> makeCredential(FidoCredentialRequest request) override;
    void cancel() override;

    // The error kind and text for a libfido2 status (public for its tests).
    static FidoError errorFor(int status, const char* during);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace casoru
