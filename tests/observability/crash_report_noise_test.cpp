#include <gtest/gtest.h>

#include "app/observability/crash_report_noise.h"
#include "app/observability/error_kind.h"

using namespace casoru;

namespace {

struct NoiseCase {
    const char* text;
    bool noise;
};

class NoiseTextTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseTextTest, ClassifiesText)
{
    const NoiseCase& c = GetParam();
    EXPECT_EQ(isExpectedNoiseSentryEvent(QString::fromUtf8(c.text)), c.noise) << c.text;
    EXPECT_EQ(shouldSendSentryEventText(QString::fromUtf8(c.text), true), !c.noise) << c.text;
    EXPECT_EQ(shouldSendSentryEventText(QString::fromUtf8(c.text), false), !c.noise) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoiseTextTest,
    ::testing::Values(NoiseCase{"SocketException: Connection failed (OS Error: errno = 111)", true},
                      NoiseCase{"HandshakeException: Handshake error in client", true},
                      NoiseCase{"TimeoutException after 0:00:12", true},
                      NoiseCase{"Connection reset by peer", true}, NoiseCase{"write: Broken pipe", true},
                      NoiseCase{"Software caused connection abort", true},
                      NoiseCase{"MqttWs2Connection::connect failed", true},
                      NoiseCase{"Future not completed", true},
                      NoiseCase{"ApiException(401): UNAUTHORIZED", true},
                      NoiseCase{"401 unAuthorized by server", true},
                      NoiseCase{"ApiException(401): Invalid credentials", false},
                      NoiseCase{"Unauthorized access to room", false},
                      NoiseCase{"Missing Refresh Token", true}, NoiseCase{"MISSING REFRESH TOKEN for user", true},
                      NoiseCase{"Null check operator used on a null value", false},
                      NoiseCase{"ApiException(500): Internal error", false}, NoiseCase{"", false}));

TEST(CombineSentryEventText, JoinsPresentPartsInOrder)
{
    EXPECT_EQ(combineSentryEventText(QStringLiteral("msg"), QStringLiteral("thrown"), {QStringLiteral("T v")}),
              QStringLiteral("thrown msg T v"));
    EXPECT_EQ(combineSentryEventText(std::nullopt, QString(), {QString(), QStringLiteral("A b"), QString()}),
              QStringLiteral("A b"));
    EXPECT_EQ(combineSentryEventText(QString(), std::nullopt, {}), QString());
    EXPECT_EQ(combineSentryEventText(QStringLiteral("only"), std::nullopt), QStringLiteral("only"));
}

TEST(ShouldCaptureDirectSentryError, DropsConnectionKindsAndNoiseText)
{
    // Our own network failures are noise by kind, whatever their text says.
    EXPECT_FALSE(shouldCaptureDirectSentryError(NetworkError(ErrorKind::transport, QStringLiteral("Host unreachable")),
                                                QString()));
    EXPECT_FALSE(shouldCaptureDirectSentryError(
        NetworkError(QNetworkReply::SslHandshakeFailedError, QStringLiteral("certificate expired")), QString()));
    EXPECT_FALSE(
        shouldCaptureDirectSentryError(NetworkError(ErrorKind::timeout, QStringLiteral("no answer")), QString()));
    // An HTTP failure is classified by its text.
    EXPECT_TRUE(shouldCaptureDirectSentryError(
        NetworkError(ErrorKind::httpStatus, QStringLiteral("ApiException(500): boom"), 500), QString()));
    EXPECT_FALSE(shouldCaptureDirectSentryError(
        NetworkError(ErrorKind::httpStatus, QStringLiteral("ApiException(401): Unauthorized"), 401), QString()));
    // The stack trace counts as part of the text.
    EXPECT_FALSE(shouldCaptureDirectSentryError(std::runtime_error("read failed"),
                                                QStringLiteral("#0 SocketException in read()")));
    EXPECT_TRUE(shouldCaptureDirectSentryError(std::runtime_error("index out of range"), QStringLiteral("#0 main")));
}

TEST(ErrorKind, EveryNetworkErrorOurLayerRaisesHasAKind)
{
    using E = QNetworkReply::NetworkError;
    struct Row {
        E error;
        ErrorKind kind;
    };
    const Row rows[] = {
        {E::ConnectionRefusedError, ErrorKind::transport},
        {E::RemoteHostClosedError, ErrorKind::transport},
        {E::HostNotFoundError, ErrorKind::transport},
        {E::TemporaryNetworkFailureError, ErrorKind::transport},
        {E::NetworkSessionFailedError, ErrorKind::transport},
        {E::UnknownNetworkError, ErrorKind::transport},
        {E::ProxyConnectionRefusedError, ErrorKind::transport},
        {E::OperationCanceledError, ErrorKind::transport},
        {E::TimeoutError, ErrorKind::timeout},
        {E::ProxyTimeoutError, ErrorKind::timeout},
        {E::SslHandshakeFailedError, ErrorKind::tlsHandshake},
        {E::ContentNotFoundError, ErrorKind::httpStatus},
        {E::AuthenticationRequiredError, ErrorKind::httpStatus},
        {E::InternalServerError, ErrorKind::httpStatus},
        {E::ServiceUnavailableError, ErrorKind::httpStatus},
        {E::NoError, ErrorKind::other},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(errorKindForNetworkError(r.error), r.kind) << int(r.error);
        // Transport, time-out and handshake failures are noise; nothing else is by kind.
        EXPECT_EQ(isConnectionNoiseKind(r.kind),
                  r.kind == ErrorKind::transport || r.kind == ErrorKind::timeout || r.kind == ErrorKind::tlsHandshake);
    }
}

TEST(CapturedError, ReadsKindTypeAndTextFromWhatWasThrown)
{
    const CapturedError net(std::make_exception_ptr(
        NetworkError(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"))));
    EXPECT_EQ(net.kind, ErrorKind::transport);
    EXPECT_EQ(net.type, QStringLiteral("TransportError"));
    EXPECT_EQ(net.text, QStringLiteral("Connection refused"));

    const CapturedError plain(std::make_exception_ptr(std::logic_error("bad state")));
    EXPECT_EQ(plain.kind, ErrorKind::other);
    EXPECT_EQ(plain.type, QStringLiteral("std::logic_error"));
    EXPECT_EQ(plain.text, QStringLiteral("bad state"));

    const CapturedError unknown(std::make_exception_ptr(42));
    EXPECT_EQ(unknown.type, QStringLiteral("Error"));
    EXPECT_FALSE(unknown.text.isEmpty());

    const CapturedError text(QStringLiteral("just text"));
    EXPECT_EQ(text.type, QStringLiteral("Error"));
    EXPECT_EQ(text.kind, ErrorKind::other);
}

}  // namespace
