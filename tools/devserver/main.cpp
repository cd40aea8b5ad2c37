// The local backend for trying the application by hand:
//
//   devserver --state-file /path/state.json --app-config /path/config.json
//             [--data-file /path/data.json [--fresh]] [--mqtt-port N]
//
// listens on a free loopback port with a certificate from a CA made for this
// run, keeps its accounts, sessions and demo data in the data file across
// runs (--fresh forgets them first), adds a verified demo account (a new one
// gets a new random password; a kept one keeps it), writes the
// application's configuration file (every environment pointed at this
// server, the CA trusted) and then {"baseUrl", "caFile", "demoEmail",
// "demoPassword", "demoUserId", "brokerCertFile", "brokerKeyFile", "pid"} to the state file
// (both mode 0600), in that order, so a state file means ready. With
// --mqtt-port the application's MQTT address is the broker the run command
// starts on that loopback port (with the broker files of the state file), and
// the demo plug joins it. Codes "sent by e-mail" are printed. With
// --lan-caller Mia Chen is on the local network too (startDemoLanCaller).
// SIGINT or SIGTERM stop it; the CA goes with it. SIGUSR1 takes it out of
// reach (its port refuses, its connections are cut) and SIGUSR2 brings it
// back, as a backend that this computer loses and finds again.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app_services.h"
#include "tests/support/test_ca.h"
#include "tools/devserver/demo_caller.h"
#include "tools/devserver/demo_desktop.h"
#include "tools/devserver/demo_mcp_server.h"
#include "tools/devserver/dev_server.h"

namespace {

int signalPipe[2] = {-1, -1};

// What the signal asks for, one byte through the pipe.
constexpr char kSignalQuit = 1;
constexpr char kSignalOutOfReach = 2;
constexpr char kSignalBack = 3;

void onSignal(int number)
{
    const char byte = number == SIGUSR1 ? kSignalOutOfReach : number == SIGUSR2 ? kSignalBack : kSignalQuit;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool writePrivateJson(const QString& path, const casoru::devserver::Json& state)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(state.dump(2)));
    file.write("\n");
    return file.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    QCoreApplication::setApplicationName(QStringLiteral("casoru-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend for running Casoru by hand."));
    parser.addHelpOption();
    QCommandLineOption stateFile(QStringLiteral("state-file"),
                                 QStringLiteral("Where to write the address, CA file and demo account."),
                                 QStringLiteral("path"));
    QCommandLineOption demoEmail(QStringLiteral("demo-email"), QStringLiteral("The demo account's e-mail address."),
                                 QStringLiteral("email"), QStringLiteral("demo@casoru.test"));
    QCommandLineOption appConfig(QStringLiteral("app-config"),
                                 QStringLiteral("Where to write the application's configuration file."),
                                 QStringLiteral("path"));
    QCommandLineOption logRequests(QStringLiteral("log-requests"), QStringLiteral("Print every request line."));
    QCommandLineOption dataFile(QStringLiteral("data-file"),
                                QStringLiteral("Where to keep accounts, sessions and demo data across runs."),
                                QStringLiteral("path"));
    QCommandLineOption fresh(QStringLiteral("fresh"),
                             QStringLiteral("Forget the data file's contents and start anew."));
    QCommandLineOption accessLifetime(QStringLiteral("access-lifetime"),
                                      QStringLiteral("Seconds an access token lives (900), to try their renewal."),
                                      QStringLiteral("seconds"), QStringLiteral("900"));
    QCommandLineOption lanCaller(QStringLiteral("lan-caller"),
                                 QStringLiteral("Mia Chen on the local network too, for LAN calls (needs root)."));
    parser.addOption(lanCaller);
    QCommandLineOption mqttPort(QStringLiteral("mqtt-port"),
                                QStringLiteral("The loopback port of the MQTT broker started beside this server."),
                                QStringLiteral("port"));
    parser.addOption(mqttPort);
    parser.addOption(stateFile);
    parser.addOption(dataFile);
    parser.addOption(accessLifetime);
    parser.addOption(fresh);
    parser.addOption(appConfig);
    parser.addOption(demoEmail);
    parser.addOption(logRequests);
    parser.process(app);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);

    bool lifetimeOk = false;
    const qint64 lifetime = parser.value(accessLifetime).toLongLong(&lifetimeOk);
    if (!lifetimeOk || lifetime < 1) {
        QTextStream(stderr) << "[devserver] --access-lifetime takes a number of seconds" << Qt::endl;
        return 1;
    }

    casoru::devserver::DevServer server;
    server.logRequests = parser.isSet(logRequests);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&server] {
        char byte = kSignalQuit;
        if (::read(signalPipe[0], &byte, 1) != 1 || byte == kSignalQuit) {
            QCoreApplication::quit();
            return;
        }
        server.setReachable(byte == kSignalBack);
    });
    if (parser.isSet(mqttPort)) {
        bool ok = false;
        const uint port = parser.value(mqttPort).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            QTextStream(stderr) << "[devserver] --mqtt-port wants a port number" << Qt::endl;
            return 1;
        }
        server.mqttUrl = QStringLiteral("wss://127.0.0.1:%1/mqtt").arg(port);
    }
    server.store().accessLifetimeSecs = lifetime;
    if (parser.isSet(dataFile)) {
        const QString path = parser.value(dataFile);
        if (parser.isSet(fresh) && QFile::exists(path) && !QFile::remove(path)) {
            QTextStream(stderr) << "[devserver] cannot remove " << path << Qt::endl;
            return 1;
        }
        if (!server.useDataFile(path)) {
            // Kept aside rather than overwritten, so nothing is lost.
            const QString aside = path + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::rename(path, aside);
            QTextStream(stderr) << "[devserver] " << path << " is not a data file; moved to " << aside
                                << " and starting anew" << Qt::endl;
        }
    }
    const casoru::devserver::DemoAccount demo = server.createDemoAccount(parser.value(demoEmail));
    if (parser.isSet(dataFile) && !server.saveData()) {
        QTextStream(stderr) << "[devserver] cannot write " << parser.value(dataFile) << Qt::endl;
        return 1;
    }

    QTextStream out(stdout);
    out << "[devserver] listening on " << server.baseUrl() << Qt::endl;
    out << "[devserver] CA certificate: " << casoru::devserver::DevServer::caCertificatePath() << Qt::endl;
    out << "[devserver] demo account: " << demo.email << Qt::endl;

    // The demo MCP server's port is chosen first: the configuration names it.
    const quint16 demoMcpPort = casoru::devserver::reserveDemoMcpPort();
    if (demoMcpPort != 0)
        server.demoMcpUrl = QStringLiteral("http://127.0.0.1:%1/mcp").arg(demoMcpPort);
    if (parser.isSet(appConfig)) {
        const casoru::devserver::Json config = server.appConfig();
        if (!writePrivateJson(parser.value(appConfig), config)) {
            QTextStream(stderr) << "[devserver] cannot write " << parser.value(appConfig) << Qt::endl;
            return 1;
        }
    }
    if (parser.isSet(stateFile)) {
        const casoru::devserver::Json state{
            {"baseUrl", server.baseUrl().toStdString()},
            {"caFile", casoru::devserver::DevServer::caCertificatePath().toStdString()},
            {"demoEmail", demo.email.toStdString()},
            {"demoPassword", demo.password.toStdString()},
            {"demoUserId", demo.userId.toStdString()},
            {"brokerCertFile", casoru::testing::TestCa::shared().loopback().certificatePath.toStdString()},
            {"brokerKeyFile", casoru::testing::TestCa::shared().loopback().keyPath.toStdString()},
            {"pid", static_cast<qint64>(QCoreApplication::applicationPid())}};
        if (!writePrivateJson(parser.value(stateFile), state)) {
            QTextStream(stderr) << "[devserver] cannot write " << parser.value(stateFile) << Qt::endl;
            return 1;
        }
    } else {
        out << "[devserver] demo password: " << demo.password << Qt::endl;
    }
    // Mia Chen answers and places calls from an engine host of her own.
    casoru::devserver::startDemoCaller(server);
    // "demo-desktop" serves the demo account's office webcam from a camera host of its own.
    casoru::devserver::startDemoDesktop(server);
    // Mia Chen once more, on another computer of the local network.
    if (parser.isSet(lanCaller))
        casoru::devserver::startDemoLanCaller(server);
    // The demo MCP server, whose tools switch the demo account's plug.
    casoru::devserver::startDemoMcpServer(
        server,
        [](const QString& endpoint) { QTextStream(stdout) << "[devserver] demo MCP server: " << endpoint << Qt::endl; },
        demoMcpPort);
    out << "[devserver] demo language-model engine: " << server.engine().baseUrl()
        << " (demo:latest; pull demo2:latest)" << Qt::endl;
    const int status = app.exec();
    if (parser.isSet(dataFile) && !server.saveData())
        QTextStream(stderr) << "[devserver] cannot write " << parser.value(dataFile) << Qt::endl;
    return status;
}
