/*
 * Runs PasskeyPlatform's registration and sign-in ceremonies to completion and checks both ends:
 * the request that arrives at the security key and the JSON that goes back to the service. Most
 * tests put a fake key in place for their own scope, then set its fields to make it absent, make
 * it fail or give it a passkey. The fake records the requests it gets, so a test can also show
 * that refused options were stopped before the key was asked. Two helpers supply valid options,
 * and tests change a copy to reach one particular rule. Failures are told apart by the kind of the
 * PasskeyError, since that is what a caller can act on.
 */
#include "app/shared/services/passkey_platform.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "tests/support/async_test.h"
#include "tests/support/fake_fido_authenticator.h"

namespace casoru {
namespace {

using Json = PasskeyPlatform::Json;
using casoru::testing::runSync;

// Dereferences the decoder's optional unchecked, so it is only for members that must hold valid
// base64url text. A JSON null, as a missing user handle gives, would throw in get<std::string>()
// instead.
QByteArray fromB64u(const Json& v)
{
    return *PasskeyPlatform::decodeBase64Url(QString::fromStdString(v.get<std::string>()), false);
}

// Builds a new object on each call, so a test may change its copy without touching another's. The
// required user verification and the empty allow list are starting values that the allow-list test
// replaces.
Json requestOptions()
{
    return Json::parse(R"({"challenge":"c2lnbi1pbi1jaGFsbGVuZ2U","rpId":"casoru.com","timeout":30000,
                           "userVerification":"required","allowCredentials":[]})");
}

// The order of the key types matters: the fake key does not offer -999, so the choice falls on
// -257, which stands before -7. Both "preferred" values matter too, because registration treats
// them differently: a resident key is asked for, user verification is not.
Json creationOptions()
{
    return Json::parse(R"({"challenge":"cmVnaXN0ZXItY2hhbGxlbmdl",
        "rp":{"id":"casoru.com","name":"CaSORU"},
        "user":{"id":"dXNlci0x","name":"ana@example.com","displayName":"Ana"},
        "pubKeyCredParams":[{"type":"public-key","alg":-999},{"type":"public-key","alg":-257},{"type":"public-key","alg":-7}],
        "authenticatorSelection":{"residentKey":"preferred","userVerification":"preferred"},
        "timeout":60000,"attestation":"none"})");
}

TEST(PasskeyPlatform, NotAvailableWithoutAKeyOrWhenListingFails)
{
    casoru::testing::ScopedFakeFido key;
    EXPECT_TRUE(runSync(PasskeyPlatform::instance().isAvailable()));
    key->present = false;
    EXPECT_FALSE(runSync(PasskeyPlatform::instance().isAvailable()));
    // The key is present again here, so the failed listing alone must account for the answer. A
    // listing error counts as "not available" and does not reach the caller as an exception.
    key->present = true;
    key->listingFails = true;
    EXPECT_FALSE(runSync(PasskeyPlatform::instance().isAvailable()));

    // Undoes the listing failure, so that the ceremony below fails for the missing key and nothing
    // else.
    key->listingFails = false;
    key->present = false;
    try {
        runSync(PasskeyPlatform::instance().authenticate(requestOptions()));
        FAIL() << "a ceremony without a key must fail";
    } catch (const PasskeyError& e) {
        EXPECT_EQ(e.kind(), PasskeyError::Kind::notAvailable);
    }
}

// Takes the fake out of the way and keeps the previous authenticator to put back at the end.
// Asking for availability gives false, while starting a ceremony in the same state throws.
TEST(PasskeyPlatform, RealLayerReportsNotAvailableWithoutASecurityKey)
{
    // This machine has no security key plugged in: libfido2 finds none.
    std::unique_ptr<FidoAuthenticator> previous = FidoAuthenticator::setInstance(nullptr);
    EXPECT_FALSE(runSync(PasskeyPlatform::instance().isAvailable()));
    try {
        runSync(PasskeyPlatform::instance().authenticate(requestOptions()));
        // ADD_FAILURE records the failure and carries on; FAIL would return from the test before
        // the previous authenticator is restored.
        ADD_FAILURE() << "no key, no assertion";
    } catch (const PasskeyError& e) {
        EXPECT_EQ(e.kind(), PasskeyError::Kind::notAvailable) << e.what();
    }
    FidoAuthenticator::setInstance(std::move(previous));
}

// Follows one sign-in through: options to key request, client data to signature, and key answer to
// the JSON for the service.
TEST(PasskeyPlatform, AssertionCarriesClientDataAndKeyAnswerAsBase64Url)
{
    casoru::testing::ScopedFakeFido key;
    key->credentials.append({"casoru.com", QByteArray("cred-A"), QByteArray("user-1"), true});

    const Json assertion = runSync(PasskeyPlatform::instance().authenticate(requestOptions()));

    // Stops the test if the count is wrong, since the next line reads element 0. The reference
    // taken there points into the fake's own list, so no second ceremony may run while it is in
    // use.
    ASSERT_EQ(key->assertionRequests.size(), 1);
    const FidoAssertionRequest& sent = key->assertionRequests.at(0);
    EXPECT_EQ(sent.rpId, "casoru.com");
    EXPECT_TRUE(sent.userVerification);
    EXPECT_EQ(sent.timeoutMs, 30000);
    EXPECT_TRUE(sent.allowCredentials.isEmpty());
    const QJsonObject clientData = QJsonDocument::fromJson(sent.clientDataJson).object();
    EXPECT_EQ(clientData.value("type").toString(), "webauthn.get");
    // The client data holds the challenge as the same base64url text that the options carried, not
    // as decoded bytes.
    EXPECT_EQ(clientData.value("challenge").toString(), "c2lnbi1pbi1jaGFsbGVuZ2U");
    EXPECT_EQ(clientData.value("origin").toString(), "https://casoru.com");

    std::vector<std::string> keys;
    for (const auto& [k, v] : assertion.items())
        keys.push_back(k);
    // Compares the order as well as the names. The expected order is not alphabetical, so Json has
    // to be a type that keeps insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "rawId", "type", "response", "extensions"}));
    EXPECT_EQ(fromB64u(assertion["id"]), "cred-A");
    EXPECT_EQ(assertion["rawId"], assertion["id"]);
    EXPECT_EQ(assertion["type"], "public-key");
    EXPECT_EQ(assertion["extensions"], Json::object());
    const Json& r = assertion["response"];
    // The bytes returned must be exactly those the key signed over. Serialising the client data a
    // second time could change them and make the signature worthless to the service.
    EXPECT_EQ(fromB64u(r["clientDataJSON"]), sent.clientDataJson);
    // WebAuthn authenticator data begins with the SHA-256 of the relying party id, which is 32
    // bytes long.
    EXPECT_EQ(fromB64u(r["authenticatorData"]).left(32),
              QCryptographicHash::hash("casoru.com", QCryptographicHash::Sha256));
    // The fake's signature is "sig:" followed by the hash of the client data it was given, so a
    // match ties the answer to this very request.
    EXPECT_EQ(fromB64u(r["signature"]),
              QByteArray("sig:") + QCryptographicHash::hash(sent.clientDataJson, QCryptographicHash::Sha256));
    EXPECT_EQ(fromB64u(r["userHandle"]), "user-1");
}

TEST(PasskeyPlatform, AllowListIsDecodedAndAKeyWithoutUserHandleAnswersNull)
{
    casoru::testing::ScopedFakeFido key;
    key->credentials.append({"casoru.com", QByteArray("cred-B"), QByteArray(), false});
    Json options = requestOptions();
    options["userVerification"] = "preferred";
    // The second entry has an id that is not base64url, yet the call succeeds: entries of another
    // type are dropped before their id matters. A "public-key" entry with a bad id is refused, as
    // the "bad allowed id" case of the next test shows.
    options["allowCredentials"] = Json::parse(R"([{"type":"public-key","id":"Y3JlZC1C"},{"type":"other","id":"!!"}])");
    const Json assertion = runSync(PasskeyPlatform::instance().authenticate(options));
    ASSERT_EQ(key->assertionRequests.size(), 1);
    EXPECT_EQ(key->assertionRequests.at(0).allowCredentials, QList<QByteArray>{"cred-B"});
    EXPECT_FALSE(key->assertionRequests.at(0).userVerification);
    // An empty user handle from the key becomes JSON null, not an empty string.
    EXPECT_TRUE(assertion["response"]["userHandle"].is_null());
}

TEST(PasskeyPlatform, RefusedOptionsNeverReachTheKey)
{
    casoru::testing::ScopedFakeFido key;
    // The flag picks both the starting options and the ceremony to run; the function then spoils
    // one thing in them, so each case stands for a single rule.
    struct Case {
        const char* name;
        bool registration;
        std::function<void(Json&)> change;
    };
    // The first three cases show that a challenge must be strict base64url: no "+", no space and
    // no "=" padding. The last four concern the relying party: "casoru.com.evil.net" has the right
    // name at its front, but only the end of a host name counts.
    const std::vector<Case> cases = {
        {"challenge with +", false, [](Json& o) { o["challenge"] = "ab+c"; }},
        {"challenge with padding", false, [](Json& o) { o["challenge"] = "YWJj ZA=="; }},
        {"padded challenge", false, [](Json& o) { o["challenge"] = "YWJjZA=="; }},
        {"no challenge", false, [](Json& o) { o.erase("challenge"); }},
        {"no rpId", false, [](Json& o) { o.erase("rpId"); }},
        {"bad allowed id", false,
         [](Json& o) { o["allowCredentials"] = Json::parse(R"([{"type":"public-key","id":"a/b"}])"); }},
        {"rp not a map", true, [](Json& o) { o["rp"] = "casoru.com"; }},
        {"user missing", true, [](Json& o) { o.erase("user"); }},
        {"user id not base64url", true, [](Json& o) { o["user"]["id"] = "user 1"; }},
        {"no supported key type", true,
         [](Json& o) { o["pubKeyCredParams"] = Json::parse(R"([{"type":"public-key","alg":-999}])"); }},
        {"another site's rpId", false, [](Json& o) { o["rpId"] = "elsewhere.com"; }},
        {"a public suffix as rpId", false, [](Json& o) { o["rpId"] = "com"; }},
        {"a longer name than the API host", false, [](Json& o) { o["rpId"] = "x.api.casoru.com"; }},
        {"another site's rp in a registration", true, [](Json& o) { o["rp"]["id"] = "casoru.com.evil.net"; }},
    };
    for (const Case& c : cases) {
        Json options = c.registration ? creationOptions() : requestOptions();
        c.change(options);
        try {
            if (c.registration)
                runSync(PasskeyPlatform::instance().registerCredential(options));
            else
                runSync(PasskeyPlatform::instance().authenticate(options));
            // Does not leave the loop, so one wrongly accepted case does not hide the ones after
            // it.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PasskeyError& e) {
            EXPECT_EQ(e.kind(), PasskeyError::Kind::invalidOptions) << c.name;
        }
    }
    // One fake serves the whole loop, so these two empty lists cover all the cases at once.
    EXPECT_TRUE(key->assertionRequests.isEmpty());
    EXPECT_TRUE(key->credentialRequests.isEmpty());
}

// The API host decides which relying parties the service may name.
TEST(PasskeyPlatform, RelyingPartyMustBeTheApiHostOrItsRegistrableSuffix)
{
    struct Case {
        const char* rpId;
        const char* host;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"api.casoru.com", "api.casoru.com", true},
        {"casoru.com", "api.casoru.com", true},
        {"casoru.com", "a.b.casoru.com", true},
        {"com", "api.casoru.com", false},
        {"sorucasoru.com", "api.casoru.com", false},
        {"oru.com", "api.casoru.com", false},
        {"other.com", "api.casoru.com", false},
        {"b.co.uk", "api.b.co.uk", true},
        {"co.uk", "api.b.co.uk", false},
        {"localhost", "localhost", true},
        {"host", "localhost", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false},
        {"Casoru.com", "api.casoru.com", false},
        {"", "api.casoru.com", false},
        {"casoru.com", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasskeyPlatform::relyingPartyAllowed(c.rpId, c.host), c.allowed) << c.rpId << " for " << c.host;
}

TEST(PasskeyPlatform, UserIdMayCarryPadding)
{
    casoru::testing::ScopedFakeFido key;
    Json options = creationOptions();
    // Padding is accepted here although a challenge may not have it. The twelve characters with
    // two "=" give 9 - 2 = 7 bytes, "user-12".
    options["user"]["id"] = "dXNlci0xMg==";
    runSync(PasskeyPlatform::instance().registerCredential(options));
    ASSERT_EQ(key->credentialRequests.size(), 1);
    EXPECT_EQ(key->credentialRequests.at(0).userId, "user-12");
}

TEST(PasskeyPlatform, RegistrationBuildsTheAttestationObject)
{
    casoru::testing::ScopedFakeFido key;
    const Json attestation = runSync(PasskeyPlatform::instance().registerCredential(creationOptions()));

    ASSERT_EQ(key->credentialRequests.size(), 1);
    const FidoCredentialRequest& sent = key->credentialRequests.at(0);
    EXPECT_EQ(sent.rpId, "casoru.com");
    EXPECT_EQ(sent.rpName, "CaSORU");
    EXPECT_EQ(sent.userId, "user-1");
    EXPECT_EQ(sent.userName, "ana@example.com");
    EXPECT_EQ(sent.userDisplayName, "Ana");
    EXPECT_EQ(sent.algorithm, -257);  // the service's first choice a key offers
    EXPECT_TRUE(sent.residentKey);
    EXPECT_FALSE(sent.userVerification);
    EXPECT_EQ(QJsonDocument::fromJson(sent.clientDataJson).object().value("type").toString(), "webauthn.create");

    const QByteArray object = fromB64u(attestation["response"]["attestationObject"]);
    // The CBOR that must come first: a map of three entries, where each text is preceded by 0x60
    // plus its length, so "fmt" gets 0x63 and "authData" 0x68. The literals are split on purpose:
    // in one literal the "f" of "fmt" would be read as another hex digit of the escape.
    QByteArray expected = QByteArray::fromHex("a3") +
        "\x63"
        "fmt" +
        "\x64"
        "none" +
        "\x67"
        "attStmt" +
        QByteArray::fromHex("a0") +
        "\x68"
        "authData";
    ASSERT_TRUE(object.startsWith(expected)) << object.toHex().constData();
    const QByteArray rest = object.mid(expected.size());
    ASSERT_EQ(static_cast<unsigned char>(rest.at(0)), 0x58);  // byte string, one-byte length
    // The cast keeps a length above 127 from turning negative where char is signed. The size check
    // that follows shows that nothing comes after the authenticator data.
    const int length = static_cast<unsigned char>(rest.at(1));
    EXPECT_EQ(rest.size(), 2 + length);
    EXPECT_EQ(rest.mid(2, 32), QCryptographicHash::hash("casoru.com", QCryptographicHash::Sha256));

    EXPECT_EQ(fromB64u(attestation["id"]), key->credentials.at(0).credentialId);
    EXPECT_EQ(attestation["rawId"], attestation["id"]);
    EXPECT_EQ(attestation["response"]["transports"], Json::parse(R"(["usb"])"));
    EXPECT_EQ(attestation["extensions"], Json::object());
}

TEST(PasskeyPlatform, EmptyKeyTypeListMeansEs256AndExcludedKeyIsRefused)
{
    casoru::testing::ScopedFakeFido key;
    Json options = creationOptions();
    options["pubKeyCredParams"] = Json::array();
    const Json first = runSync(PasskeyPlatform::instance().registerCredential(options));
    EXPECT_EQ(key->credentialRequests.at(0).algorithm, -7);

    // Lists the passkey just made as excluded, by the id the first registration returned. The fake
    // still holds it, so the second registration must end as failed.
    options["excludeCredentials"] = Json::array({{{"type", "public-key"}, {"id", first["id"]}}});
    try {
        runSync(PasskeyPlatform::instance().registerCredential(options));
        FAIL() << "a key that already holds the passkey must refuse";
    } catch (const PasskeyError& e) {
        EXPECT_EQ(e.kind(), PasskeyError::Kind::failed);
    }
}

TEST(PasskeyPlatform, CancellationAndTimeOutAreRecognisable)
{
    casoru::testing::ScopedFakeFido key;
    // A time-out is reported just like the user's own cancellation, down to the word in the
    // message. The missing PIN further down is the contrast: it has to stay an ordinary failure,
    // or the user would not learn of it.
    for (auto kind : {FidoError::Kind::cancelled, FidoError::Kind::timedOut}) {
        key->nextFailure = kind;
        try {
            runSync(PasskeyPlatform::instance().registerCredential(creationOptions()));
            ADD_FAILURE() << "expected a failure";
        } catch (const PasskeyError& e) {
            EXPECT_TRUE(e.isCancellation());
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("cancel"));
        }
    }
    key->nextFailure = FidoError::Kind::pinRequired;
    try {
        runSync(PasskeyPlatform::instance().authenticate(requestOptions()));
        ADD_FAILURE() << "expected a failure";
    } catch (const PasskeyError& e) {
        EXPECT_EQ(e.kind(), PasskeyError::Kind::failed);
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("cancel"));
    }
}

}  // namespace
}  // namespace casoru
