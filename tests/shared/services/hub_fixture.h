#pragma once
// Ground for the application hub tests: the REST fixture (fake backend as
// the API base, in-memory secure store) with a signed-in user, fake hubs on
// the backend's origin, the virtual clock, and a crash reporter that keeps
// breadcrumbs so telemetry can be read back.

#include <QObject>

#include <map>
#include <memory>
#include <vector>

#include "app/observability/crash_reporter.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {

class HubFixture : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        crash = std::make_unique<FakeCrashIngest>(*backend);
        CrashReporter::instance().init(crashReporterOptionsFor(crash->dsn(), false));
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        for (const char* path : {"/SignalRConnectionHub", "/ConnectionsChatHub", "/ChatHub"})
            hub(QString::fromLatin1(path));
    }

    void TearDown() override
    {
        CrashReporter::instance().close();
        hubs_.clear();
        crash.reset();
        ApiFixture::TearDown();
    }

    FakeSignalRHub& hub(const QString& path)
    {
        auto& slot = hubs_[path];
        if (!slot)
            slot = std::make_unique<FakeSignalRHub>(*backend, path);
        return *slot;
    }

    // The refresh answers a new token pair (or status).
    void refreshAnswers(const QString& token, int status = 200)
    {
        if (status != 200) {
            backend->route("POST", "/token/refresh",
                           FakeResponse::json(status, Json{{"success", false}, {"message", "refused"}}));
            return;
        }
        backend->route("POST", "/token/refresh",
                       FakeResponse::envelope(Json{{"token", token.toStdString()},
                                                   {"refreshToken", "refresh-2"},
                                                   {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    }
    int refreshes() const { return int(backend->requestsTo("POST", "/token/refresh").size()); }

    // The "auth" breadcrumbs named event, oldest first.
    std::vector<Json> crumbs(const QString& event) const
    {
        std::vector<Json> out;
        for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs())
            if (b.category == QLatin1String("auth") && b.message == event)
                out.push_back(b.data);
        return out;
    }

    // Lets network traffic through for a moment (virtual timers need advance()).
    static void settle(int ms = 60)
    {
        waitUntil([] { return false; }, ms);
    }

    VirtualClock clock;
    std::unique_ptr<FakeCrashIngest> crash;

private:
    std::map<QString, std::unique_ptr<FakeSignalRHub>> hubs_;
};

}  // namespace casoru::testing
