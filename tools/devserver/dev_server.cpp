#include "tools/devserver/dev_server.h"

#include <QTextStream>

#include <vector>

#include "app/shared/utils/json_read.h"
#include "tests/support/test_ca.h"

namespace casoru::devserver {
namespace {

std::vector<DevServer::Installer>& installers()
{
    static std::vector<DevServer::Installer> list;
    return list;
}

}  // namespace

bool DevServer::addRoutes(Installer installer)
{
    installers().push_back(std::move(installer));
    return true;
}

DevServer::DevServer(QObject* parent) : QObject(parent), backend_(std::make_unique<test::FakeBackend>())
{
    log = [](const QString& line) {
        QTextStream out(stdout);
        out << line << Qt::endl;
    };
    store_.onCodeSent = [this](const QString& email, const QString& kind, const QString& code) {
        log(QStringLiteral("[devserver] %1 code for %2: %3").arg(kind, email, code));
    };
    // The fake keeps every request for tests to inspect; a long-running
    // server must not.
    connect(backend_.get(), &test::FakeBackend::requestReceived, this, [this](const test::RecordedRequest& r) {
        if (logRequests)
            log(QStringLiteral("[devserver] %1 %2").arg(r.method, r.path));
        backend_->clearRequests();
    });
    backend_->setFallback([](const test::RecordedRequest&) { return fail(404, QStringLiteral("Not found")); });
    for (const Installer& install : installers())
        install(*this);
}

DevServer::~DevServer() = default;

QString DevServer::caCertificatePath()
{
    return test::TestCa::shared().caCertificatePath();
}

Json DevServer::appConfig() const
{
    const std::string base = baseUrl().toStdString();
    const Json bases{{"apiBaseUrl", base},
                     {"webBaseUrl", base},
                     {"mqttUrl", "wss://localhost:" + std::to_string(backend_->port()) + "/mqtt"}};
    return Json{{"cloudProjectId", "casoru-devserver"},
                {"production", bases},
                {"staging", bases},
                {"trustedCaFile", caCertificatePath().toStdString()}};
}

DemoAccount DevServer::createDemoAccount(const QString& email)
{
    DevUser user;
    user.firstName = QStringLiteral("Demo");
    user.lastName = QStringLiteral("User");
    user.email = email;
    user.userName = email;
    user.language = QStringLiteral("en");
    const QString password = DevStore::randomPassword();
    std::optional<DevUser> added = store_.addUser(user, password);
    if (!added) {
        const DevUser* existing = store_.findByLogin(email);
        store_.setPassword(existing->id, password);
        added = *existing;
    }
    store_.markVerified(added->id);
    return DemoAccount{added->id, added->email, password};
}

std::optional<QString> DevServer::authorizedUser(const test::RecordedRequest& request) const
{
    const QString header = request.header(QStringLiteral("authorization"));
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return std::nullopt;
    return store_.userForAccessToken(header.mid(7).trimmed());
}

test::FakeResponse DevServer::ok(const Json& data, const QString& message)
{
    Json body = Json::object();
    body["success"] = true;
    body["message"] = message.toStdString();
    body["data"] = data;
    return test::FakeResponse::json(200, body);
}

test::FakeResponse DevServer::fail(int status, const QString& message)
{
    return test::FakeResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

test::FakeResponse DevServer::unauthorized()
{
    return fail(401, QStringLiteral("Unauthorized"));
}

QString bodyText(const test::RecordedRequest& request, const char* key)
{
    if (!request.json.is_object())
        return {};
    return jsonread::strOr(request.json, {std::string_view(key)});
}

}  // namespace casoru::devserver
