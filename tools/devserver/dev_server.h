#pragma once
// The local backend that `./scripts/run` starts: the fake HTTPS backend of
// the tests (loopback, test CA) with routes that keep their data in a
// DevStore, so the application can be tried by hand.
//
// Each area adds its routes from its own file:
//
//   #include "tools/devserver/dev_server.h"
//   CASORU_DEVSERVER_ROUTES([](casoru::devserver::DevServer& dev) {
//       dev.backend().route("GET", "/Camera/list", [&dev](const casoru::testing::RecordedRequest& r) {
//           auto user = dev.authorizedUser(r);
//           if (!user) return DevServer::unauthorized();
//           return DevServer::ok(Json::array());
//       });
//   });

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "tests/support/fake_backend.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/fake_signalr_hub.h"
#include "tools/devserver/dev_store.h"

namespace casoru::devserver {

struct DemoAccount {
    QString userId;
    QString email;
    QString password;
};

class DevServer : public QObject {
    Q_OBJECT
public:
    using Installer = std::function<void(DevServer&)>;
    // How often every hub pings its connections (the real backend's keep-alive).
    static constexpr qint64 kHubPingIntervalMs = 15000;
    // Registers an area's routes; every DevServer installs all of them.
    static bool addRoutes(Installer installer);

    // Listens on a free loopback port and installs every area's routes.
    explicit DevServer(QObject* parent = nullptr);
    ~DevServer() override;

    casoru::testing::FakeBackend& backend() { return *backend_; }
    // The demo language-model engine ("ollamaBaseUrl" of the configuration).
    casoru::testing::FakeEngineServer& engine() { return *engine_; }
    // The demo support assistant's own service, on a loopback port of its
    // own as the real one has its own address (support_routes.cpp).
    casoru::testing::FakeBackend& supportService() { return *support_; }
    DevStore& store() { return store_; }
    QString baseUrl() const { return backend_->baseUrl(); }
    // The PEM file of the CA that signed the server's certificate.
    static QString caCertificatePath();

    // The application's configuration file for this server: every
    // environment's bases and the model hub pointed here, the CA trusted.
    Json appConfig() const;

    // The verified demo account. A new one gets a random password and demo
    // data (a profile, two more signed-in devices, a smart plug with two
    // sockets, a temperature sensor, a curtain, a flame detector, a hub and
    // an infrared remote); one kept in the data file keeps its password,
    // sessions and devices, and gains the demo devices it lacks.
    DemoAccount createDemoAccount(const QString& email = QStringLiteral("demo@casoru.test"));

    // Keeps the store in this file: reads it now when it exists, and writes
    // it (mode 0600) after every request and at destruction. False when an
    // existing file cannot be read as a store (the store stays empty and the
    // file is left alone until the first change).
    bool useDataFile(const QString& path);
    bool saveData() const;
    // Something changed outside a request (a hub invocation, a simulated
    // device): the data file is written soon.
    void markChanged();
    // The SignalR hub at path on the server's origin, made on first use; it
    // admits only live access tokens. Areas push their hub events through it.
    casoru::testing::FakeSignalRHub& hub(const QString& path);
    // Out of reach (false): the port refuses connections and every open one,
    // hub links too, is cut, as when this computer loses the backend but
    // keeps its local network. Back (true): it listens on the same port
    // again, and clients reconnect on their own.
    void setReachable(bool reachable);
    bool reachable() const { return reachable_; }
    // The user whose live access token a hub client connected with.
    std::optional<QString> hubUser(const casoru::testing::FakeSignalRHub::Client& client) const;

    // The user of the request's bearer token, if it is live.
    std::optional<QString> authorizedUser(const casoru::testing::RecordedRequest& request) const;
    // The live grant (user and session) of the request's bearer token.
    std::optional<AccessGrant> authorizedGrant(const casoru::testing::RecordedRequest& request) const;

    // The backend's envelope: {"success": true, "message": "", "data": data}.
    static casoru::testing::FakeResponse ok(const Json& data = nullptr, const QString& message = {});
    // {"success": false, "message": message} with the status.
    static casoru::testing::FakeResponse fail(int status, const QString& message);
    static casoru::testing::FakeResponse unauthorized();

    // A one-line log of what the server did ("[devserver] …"), to stdout by
    // default.
    std::function<void(const QString&)> log;
    // Also log every request line.
    bool logRequests = false;
    // The MQTT broker beside this server ("wss://127.0.0.1:<port>/mqtt");
    // empty: none, and the configuration points at this server.
    QString mqttUrl;
    // The demo plug's own address on the local network ("127.0.0.1:<port>"),
    // its "localIP"; empty: none.
    QString lanPlugHost;
    // The simulated device waiting on its own access point
    // ("127.0.0.1:<port>"), the application's "deviceAccessPoint"; empty: none.
    QString accessPointHost;
    // The demo MCP server's endpoint ("http://127.0.0.1:<port>/mcp"), which
    // the configuration names as this computer's MCP server; empty: none.
    QString demoMcpUrl;

signals:
    // The demo devices of userId's account were added or completed; areas
    // with demo records of their own add theirs.
    void demoDevicesAdded(const QString& userId);

private:
    void addDemoDevices(const QString& userId);

    std::unique_ptr<casoru::testing::FakeBackend> backend_;
    std::unique_ptr<casoru::testing::FakeBackend> support_;
    // The local language-model engine the AI host finds on this computer.
    std::unique_ptr<casoru::testing::FakeEngineServer> engine_;
    DevStore store_;
    QString dataFile_;
    bool savePending_ = false;
    bool reachable_ = true;
    // After the backend: hubs go first.
    std::map<QString, std::unique_ptr<casoru::testing::FakeSignalRHub>> hubs_;
};

// The demo engine: "demo:latest" installed, "demo2:latest" to pull (about
// 5 s), answers "Demo engine: <last user text>" word by word; a tool-loop
// turn asking to turn on the lamp calls "toggle_socket" for "Lamp", then
// answers "Done.".
void configureDemoEngine(casoru::testing::FakeEngineServer& engine);

// Text of a JSON body entry (camelCase or PascalCase key), empty when absent.
QString bodyText(const casoru::testing::RecordedRequest& request, const char* key);
// A query value; the name matches ignoring case, as the backend binds it.
QString queryText(const casoru::testing::RecordedRequest& request, const QString& name);
// Reads a device's automatic firmware update window from an update body
// ("AutoUpdateEnabled", "AutoUpdateHour" 0..23, an optional
// "TimeZoneOffsetMinutes") into `device`; false, with nothing written, when
// the body lacks them.
bool storeAutoUpdateWindow(const casoru::testing::RecordedRequest& request, Json& device);

}  // namespace casoru::devserver

#define CASORU_DEVSERVER_CONCAT_(a, b) a##b
#define CASORU_DEVSERVER_CONCAT(a, b) CASORU_DEVSERVER_CONCAT_(a, b)
#define CASORU_DEVSERVER_ROUTES(fn)                                                                                    \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool CASORU_DEVSERVER_CONCAT(casoruDevRoutes_,                                              \
                                                        __COUNTER__) = ::casoru::devserver::DevServer::addRoutes(fn);  \
    }
