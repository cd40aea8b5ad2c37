#pragma once
// A fake crash-report ingest on the fake backend's TLS server: it reads each
// posted envelope (header line, item header, event) the way the service
// does, checks the item length, keeps the events and answers {"id": ...}.
//
//   FakeBackend backend;
//   FakeCrashIngest ingest(backend);
//   CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
//   ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
//   ingest.events()[0]["tags"]["where"]

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "tests/support/fake_backend.h"

namespace casoru::testing {

struct CrashEnvelope {
    Json header;
    Json itemHeader;
    Json event;
    QString authHeader;  // X-Sentry-Auth
    QString contentType;
};

// Answers nothing for a body that is not a well-formed one-event envelope.
std::optional<CrashEnvelope> parseCrashEnvelope(const QByteArray& body);

class FakeCrashIngest {
public:
    static constexpr const char* kPublicKey = "0123456789abcdef0123456789abcdef";

    explicit FakeCrashIngest(FakeBackend& backend, const QString& projectId = QStringLiteral("42"));

    // "https://<key>@localhost:<port>/<project id>".
    QString dsn() const;
    QString envelopePath() const { return QStringLiteral("/api/") + projectId_ + QStringLiteral("/envelope/"); }

    // Every well-formed envelope received, and the events they carried.
    const QList<CrashEnvelope>& envelopes() const { return *envelopes_; }
    QList<Json> events() const;
    int malformed() const { return *malformed_; }

    // The status answered from now on (200 by default); hang withholds answers.
    void setStatus(int status);
    void setHang(bool hang);

private:
    void install();

    FakeBackend& backend_;
    QString projectId_;
    std::shared_ptr<QList<CrashEnvelope>> envelopes_ = std::make_shared<QList<CrashEnvelope>>();
    std::shared_ptr<int> malformed_ = std::make_shared<int>(0);
    int status_ = 200;
    bool hang_ = false;
};

}  // namespace casoru::testing
