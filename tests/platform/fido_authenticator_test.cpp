/*
 * Checks how libfido2 status codes become FidoError kinds, and how the authenticator behaves when
 * no security key is attached. The first test calls only the static mapping; the second looks for
 * real devices, so it holds only on a machine without a key plugged in.
 */
#include "app/platform/fido_authenticator_libfido2.h"

#include <fido.h>

#include <gtest/gtest.h>

#include "tests/support/async_test.h"

namespace casoru {
namespace {

TEST(Fido2Authenticator, StatusesMapToTheKindsCallersTellApart)
{
    using K = FidoError::Kind;
    const std::vector<std::pair<int, K>> table = {
        {FIDO_ERR_KEEPALIVE_CANCEL, K::cancelled},
        {FIDO_ERR_OPERATION_DENIED, K::cancelled},
        {FIDO_ERR_ACTION_TIMEOUT, K::timedOut},
        {FIDO_ERR_USER_ACTION_TIMEOUT, K::timedOut},
        {FIDO_ERR_PIN_REQUIRED, K::pinRequired},
        {FIDO_ERR_UV_BLOCKED, K::pinRequired},
        {FIDO_ERR_NO_CREDENTIALS, K::refused},
        {FIDO_ERR_CREDENTIAL_EXCLUDED, K::refused},
        {FIDO_ERR_NOTFOUND, K::noDevice},
        {FIDO_ERR_RX, K::failed},
        {FIDO_ERR_UNSUPPORTED_ALGORITHM, K::failed},
    };
    for (const auto& [status, kind] : table) {
        const FidoError e = Fido2Authenticator::errorFor(status, "test");
        EXPECT_EQ(e.kind(), kind) << status;
        // The word "cancel" must appear in the message exactly when the kind is cancelled, so a
        // timeout, for example, does not read as the user's own choice.
        EXPECT_EQ(QString::fromUtf8(e.what()).contains("cancel"), kind == K::cancelled) << status;
    }
}

TEST(Fido2Authenticator, WithoutASecurityKeyCeremoniesFailAsNoDevice)
{
    Fido2Authenticator fido;
    EXPECT_FALSE(casoru::testing::runSync(fido.hasDevice()));
    // The request is filled in so that the missing device is what ends the ceremony.
    FidoAssertionRequest request;
    request.rpId = QStringLiteral("casoru.example");
    request.clientDataJson = "{}";
    try {
        casoru::testing::runSync(fido.getAssertion(request));
        FAIL() << "no device, no assertion";
    } catch (const FidoError& e) {
        EXPECT_EQ(e.kind(), FidoError::Kind::noDevice) << e.what();
    }
    fido.cancel();  // nothing in progress: harmless
}

}  // namespace
}  // namespace casoru
