// The public-key reading of certificates and the report-only pin verdict.

#include <QCryptographicHash>
#include <QSet>

#include <QUrl>

#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/platform/app_config.h"
#include "app/shared/services/cert_pinning.h"
#include "tests/support/test_ca.h"

using namespace casoru;

namespace {

// Encodes a DER length. Below 0x80 the byte is the length itself; from there on the first byte is
// 0x80 plus the number of length bytes, which follow with the highest first. 300 becomes 82 01 2c.
QByteArray lengthBytes(qsizetype n)
{
    if (n < 0x80)
        return QByteArray(1, static_cast<char>(n));
    QByteArray digits;
    while (n > 0) {
        // The lowest byte is taken first, so each next one has to go in front.
        digits.prepend(static_cast<char>(n & 0xff));
        n >>= 8;
    }
    return QByteArray(1, static_cast<char>(0x80 | digits.size())) + digits;
}

// Builds one DER element from tag, length and content. It is the counterpart of CertPinning::tlv,
// which reads such a header, and shares no code with it.
QByteArray tlv(quint8 tag, const QByteArray& content)
{
    return QByteArray(1, static_cast<char>(tag)) + lengthBytes(content.size()) + content;
}

// The content is 11 + 304 = 315 bytes, so the element starts with 30 82 01 3b.
QByteArray spkiElement()
{
    // algorithm + a 300-byte key, so the element needs a long-form length
    return tlv(0x30, tlv(0x30, tlv(0x06, QByteArray::fromHex("2a8648ce3d0201"))) + tlv(0x03, QByteArray(300, '\x5a')));
}

// Lays out the elements in the order an X.509 certificate has them, with filler where the content
// does not matter. The key is the seventh element with a version and the sixth without, so a
// reader that counts to a fixed position would miss it in one of the two.
QByteArray certificate(bool withVersion, const QByteArray& spki = spkiElement())
{
    QByteArray tbs;
    if (withVersion)
        tbs += tlv(0xA0, tlv(0x02, QByteArray(1, '\x02')));
    tbs += tlv(0x02, QByteArray::fromHex("01020304"));
    tbs += tlv(0x30, tlv(0x06, QByteArray::fromHex("2a8648ce3d040302")));  // signature algorithm
    tbs += tlv(0x30, tlv(0x31, tlv(0x30, QByteArray("issuer"))));          // issuer
    tbs += tlv(0x30, tlv(0x17, QByteArray("250101000000Z")));              // validity
    tbs += tlv(0x30, tlv(0x31, tlv(0x30, QByteArray("subject"))));         // subject
    tbs += spki;
    return tlv(0x30,
               tlv(0x30, tbs) + tlv(0x30, tlv(0x06, QByteArray::fromHex("2a8648ce3d040302"))) +
                   tlv(0x03, QByteArray(64, '\x11')));
}

// Computes the expected pin independently of CertPinning: the SHA-256 digest in Base64.
QString pinOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
}

// The pin table is shared by the whole process. The destructor resets it even when a failed ASSERT
// leaves the test early, so no pins leak into later tests.
struct PinTableGuard {
    ~PinTableGuard() { CertPinning::resetPinTable(); }
};

}  // namespace

TEST(CertPinningDer, FindsTheKeyWithAndWithoutTheVersionElement)
{
    const auto v3 = CertPinning::extractSpki(certificate(true));
    const auto v1 = CertPinning::extractSpki(certificate(false));
    ASSERT_TRUE(v3);
    ASSERT_TRUE(v1);
    // The result is the whole element including its tag and length, not only the content; the pin
    // is taken over exactly these bytes.
    EXPECT_EQ(*v3, spkiElement());
    EXPECT_EQ(*v1, *v3);
    EXPECT_EQ(CertPinning::spkiPinOf(certificate(true)), pinOf(spkiElement()));
    // 32 digest bytes make 44 Base64 characters, the last one being padding.
    EXPECT_EQ(CertPinning::spkiPinOf(certificate(true))->size(), 44);
}

TEST(CertPinningDer, RealCertificateGivesTheDigestOfItsPublicKey)
{
    const QSslCertificate cert = casoru::testing::TestCa::shared().loopback().certificate;
    const auto pin = CertPinning::spkiPinOf(cert.toDer());
    ASSERT_TRUE(pin);
    // Qt's DER form of the public key is the same element as in the certificate, so both digests
    // have to agree.
    EXPECT_EQ(*pin, pinOf(cert.publicKey().toDer()));
}

TEST(CertPinningDer, ElementHeaderTable)
{
    // start and length are meaningful only where found is true.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool found;
        qsizetype start;
        qsizetype length;
    };
    // In 308103aabbcc the byte 81 announces one length byte, 03, so the content starts at offset
    // 3. One to four length bytes are read, even where the short form would do. 80 and 85 are
    // refused, as is a length that reaches past the end: 3005aabb promises five bytes and has two.
    // The length ffffffff must not turn negative or wrap around, or it would seem to fit.
    const std::vector<Case> cases = {
        {"short form", QByteArray::fromHex("300300aabb"), true, 2, 3},
        {"short form exact", QByteArray::fromHex("3003aabbcc"), true, 2, 3},
        {"one length byte", QByteArray::fromHex("308103aabbcc"), true, 3, 3},
        {"four length bytes", QByteArray::fromHex("308400000001ff"), true, 6, 1},
        {"zero length bytes", QByteArray::fromHex("3080aabb"), false, 0, 0},
        {"five length bytes", QByteArray::fromHex("30850000000001ff"), false, 0, 0},
        {"length bytes missing", QByteArray::fromHex("3082"), false, 0, 0},
        {"content past the end", QByteArray::fromHex("3005aabb"), false, 0, 0},
        {"single byte", QByteArray::fromHex("30"), false, 0, 0},
        {"huge length", QByteArray::fromHex("3084ffffffffaa"), false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto t = CertPinning::tlv(c.bytes, 0);
        EXPECT_EQ(t.has_value(), c.found) << c.name;
        // Checks the fields only when a header was both found and expected, so a wrong result is
        // reported once and an empty one is not read.
        if (t && c.found) {
            EXPECT_EQ(t->tag, 0x30) << c.name;
            EXPECT_EQ(t->contentStart, c.start) << c.name;
            EXPECT_EQ(t->contentLength, c.length) << c.name;
        }
    }
}

TEST(CertPinningDer, BrokenStructuresHaveNoKey)
{
    QByteArray fiveLengthBytes = certificate(true);
    // Byte 1 is the first length byte of the outer element; 0x85 claims five length bytes, more
    // than are accepted.
    fiveLengthBytes[1] = static_cast<char>(0x85);
    QByteArray wrongOuterTag = certificate(true);
    wrongOuterTag[0] = 0x31;
    // The outer length still promises the full certificate, but the data ends after 60 bytes.
    const QByteArray truncated = certificate(true).left(60);
    QByteArray noSerial;
    {
        // After the version comes a sequence where the serial number, tag 0x02, is expected.
        QByteArray tbs = tlv(0xA0, tlv(0x02, QByteArray(1, '\x02'))) + tlv(0x30, QByteArray("x"));
        noSerial = tlv(0x30, tlv(0x30, tbs));
    }
    const QByteArray spkiNotSequence = certificate(true, tlv(0x04, QByteArray(10, 'k')));
    for (const QByteArray& der : {fiveLengthBytes, wrongOuterTag, truncated, noSerial, spkiNotSequence, QByteArray()})
        EXPECT_FALSE(CertPinning::spkiPinOf(der));
}

TEST(CertPinningVerdict, MismatchIsLoggedAndAllowed)
{
    PinTableGuard guard;
    const QSslCertificate cert = casoru::testing::TestCa::shared().loopback().certificate;
    const QString right = *CertPinning::spkiPinOf(cert.toDer());
    // Each made-up pin has the 44 characters of a real one but does not fit the certificate. A
    // host with an empty list is treated like a host that is not listed.
    CertPinning::setPinTable({{QStringLiteral("pinned.test"), {QString(43, 'A') + '=', QString(43, 'B') + '='}},
                              {QStringLiteral("good.test"), {QString(43, 'C') + '=', right}},
                              {QStringLiteral("empty.test"), {}}});
    ScopedDebugCapture capture;
    // Refers to the live list, so lines logged later show up in it.
    const QStringList& lines = capture.lines();

    EXPECT_TRUE(CertPinning::isPinned(QStringLiteral("pinned.test")));
    EXPECT_FALSE(CertPinning::isPinned(QStringLiteral("empty.test")));
    EXPECT_FALSE(CertPinning::isPinned(QStringLiteral("other.test")));

    // matches() gives the plain comparison, while evaluate() below turns a mismatch into a log
    // line and still answers true. One fitting pin in the list is enough, and a host without pins
    // matches.
    EXPECT_FALSE(CertPinning::matches(cert, QStringLiteral("pinned.test")));
    EXPECT_TRUE(CertPinning::matches(cert, QStringLiteral("good.test")));  // the backup pin
    EXPECT_TRUE(CertPinning::matches(cert, QStringLiteral("other.test")));
    EXPECT_TRUE(CertPinning::matches(cert, QStringLiteral("empty.test")));

    EXPECT_TRUE(CertPinning::evaluate(cert, QStringLiteral("good.test")));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(CertPinning::evaluate(cert, QStringLiteral("pinned.test")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(),
              QStringLiteral("[CertPinning] pin MISMATCH for pinned.test (mode=reportOnly) — allowed (report-only)"));
}

// No pins ship with the build: without a configured table nothing is pinned
// and nothing is reported; a configured table is the one in force.
TEST(CertPinningVerdict, PinsComeFromTheConfiguration)
{
    const QSslCertificate cert = casoru::testing::TestCa::shared().loopback().certificate;
    const QString right = *CertPinning::spkiPinOf(cert.toDer());
    // The configuration is shared by the process, so the test sets its own starting point instead
    // of relying on what ran before.
    installAppConfig(AppConfig::builtInDefaults());
    const AppConfig defaults = appConfig();
    {
        ScopedDebugCapture capture;
        EXPECT_TRUE(CertPinning::pinTable().isEmpty());
        for (const QString& base : {defaults.production.apiBaseUrl, defaults.production.mqttUrl,
                                    defaults.staging.apiBaseUrl, defaults.staging.mqttUrl}) {
            const QString host = QUrl(base).host();
            EXPECT_FALSE(CertPinning::isPinned(host)) << host.toStdString();
            EXPECT_TRUE(CertPinning::evaluate(cert, host));
        }
        EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(" | ").toStdString();
    }

    const QString wrong = QString(43, 'A') + '=';
    // "%1" occurs twice and is filled with the wrong pin both times, so only the API host gets the
    // right one. Its name is written in mixed case here and has to come out in lower case in the
    // table.
    installAppConfig(AppConfig::fromJson(
        QStringLiteral(R"({"certificatePins": {"API.Casoru.com": ["%1", "%2"], "mqtt.casoru.com": ["%1"]}})")
            .arg(wrong, right)
            .toUtf8()));
    EXPECT_EQ(CertPinning::pinTable(),
              (QHash<QString, QStringList>{{"api.casoru.com", {wrong, right}}, {"mqtt.casoru.com", {wrong}}}));
    EXPECT_TRUE(CertPinning::matches(cert, QStringLiteral("api.casoru.com")));
    EXPECT_FALSE(CertPinning::matches(cert, QStringLiteral("mqtt.casoru.com")));
    // Puts the built-in configuration back for the tests that follow.
    installAppConfig(AppConfig::builtInDefaults());
}
