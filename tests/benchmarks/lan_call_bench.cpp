// What LAN call signalling costs: two installations in network namespaces
// joined by a bridge (tests/support/lan_namespaces.h), this program on each
// side, the receiving one started with --serve inside the second namespace.
// The sender posts bursts of 30 ICE candidates at once, each on its own
// connection, and prints per burst the p50 and p99 time from the post to the
// peer's 200, and how many connections the burst opened; then the cost of
// signing and of checking one request's signature. Run by hand as root;
// nothing is asserted.
//
//   build/bin/lan_call_bench [bursts]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_services.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/secure_store.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_call_auth.h"
#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_nonce_record.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/lan_namespaces.h"

namespace lan_call_bench {

using namespace casoru;
using Json = nlohmann::ordered_json;

const QString kBenchKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");
constexpr int kBurst = 30;

bool waitFor(const std::function<bool()>& pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void runVoid(QCoro::Task<> task)
{
    bool done = false;
    auto drive = [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
        co_await t;
        d = true;
    };
    auto d = drive(std::move(task), done);
    waitFor([&] { return done; }, 10000);
}

double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto at = std::size_t(std::ceil(share * double(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

// Signed in as user with the bench's LAN key.
void becomeUser(const QString& user)
{
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    runVoid(AuthStorage::save(QStringLiteral("tok-") + user, QStringLiteral("r-") + user, user));
    runVoid(SecureStore::instance().write(LanCredentials::idKeyFor(user), QStringLiteral("K1")));
    runVoid(SecureStore::instance().write(LanCredentials::pskKeyFor(user), kBenchKey));
}

// The peer's beacon, signed as it would sign it, heard from address.
void hear(LanCallSignaling& lan, const QString& user, const QString& address, int port)
{
    const QString text = LanCallDiscovery::signedBeaconText(user, user, port);
    Json beacon = Json::parse(text.toStdString());
    beacon["auth"] = LanAuth::sign(text, QStringLiteral("BEACON"), LanAuth::newNonce(), QStringLiteral("/lan/beacon"),
                                   kBenchKey, QStringLiteral("K1"), LanAuth::nowSecs())
                         .toStdString();
    lan.discovery()->setOwnAddressesForTest({});
    lan.discovery()->handleDatagram(QByteArray::fromStdString(beacon.dump()), QHostAddress(address));
    waitFor([&] { return lan.peerFor(user).has_value(); }, 5000);
}

// The receiving side: U2, hearing U1 at the address given on stdin.
int serve(const QString& senderAddress)
{
    becomeUser(QStringLiteral("U2"));
    LanCallSignaling lan(QStringLiteral("U2"), QStringLiteral("U2"));
    int received = 0;
    LanCallSignaling::Handlers handlers;
    handlers.onIce = [&](const QString&, const Json&) { ++received; };
    runVoid(lan.connect(handlers));
    QTextStream out(stdout);
    QTextStream in(stdin);
    out << "serving " << lan.httpPort() << Qt::endl;
    const QStringList peer = in.readLine().split(QLatin1Char(' '));  // "U1 <port>"
    hear(lan, peer.value(0), senderAddress, peer.value(1).toInt());
    out << "heard" << Qt::endl;
    // Until the sender closes stdin.
    QCoreApplication::exec();
    std::fprintf(stderr, "lan_call_bench: the receiver took %d candidates\n", received);
    return 0;
}

int send(int bursts)
{
    casoru::testing::LanNamespaces net;
    if (!net.ok()) {
        std::fprintf(stderr, "lan_call_bench: %s\n", qPrintable(net.problem()));
        return 1;
    }
    // This program again, as the receiver inside the second namespace;
    // it posts from the bridge's address.
    QProcess receiver;
    receiver.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), net.ns(1), QCoreApplication::applicationFilePath(),
                    QStringLiteral("--serve"),
                    net.address(1).section(QLatin1Char('.'), 0, 2) + QStringLiteral(".254")});
    QByteArray said;
    if (!waitFor(
            [&] {
                said += receiver.readAllStandardOutput();
                return said.contains("serving ");
            },
            20000)) {
        std::fprintf(stderr, "lan_call_bench: the receiver did not start\n");
        return 1;
    }
    const int port = QString::fromLatin1(said).section(QLatin1Char(' '), 1).trimmed().toInt();

    becomeUser(QStringLiteral("U1"));
    LanCallSignaling lan(QStringLiteral("U1"), QStringLiteral("U1"));
    runVoid(lan.connect({}));
    hear(lan, QStringLiteral("U2"), net.address(1), port);
    receiver.write("U1 " + QByteArray::number(lan.httpPort()) + "\n");
    waitFor(
        [&] {
            said += receiver.readAllStandardOutput();
            return said.contains("heard");
        },
        5000);

    std::printf("%6s %10s %10s %12s %8s\n", "burst", "p50 ms", "p99 ms", "connections", "failed");
    for (int b = 0; b < bursts; ++b) {
        std::vector<double> ms;
        int failed = 0;
        int finished = 0;
        const int openedBefore = lan.postsOpened();
        const QString to = QStringLiteral("U2");
        for (int i = 0; i < kBurst; ++i) {
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            const Json payload = {{"candidate", "candidate:" + std::to_string(i)}};
            spawnGuarded(
                [&, timer, payload]() -> QCoro::Task<> {
                    try {
                        auto posting = lan.sendIceCandidate(to, payload);
                        co_await posting;
                        ms.push_back(double(timer->nsecsElapsed()) / 1e6);
                    } catch (const std::exception&) {
                        ++failed;
                    }
                    ++finished;
                },
                QStringLiteral("lan_call_bench.post"));
        }
        waitFor([&] { return finished == kBurst; }, 30000);
        std::printf("%6d %10.2f %10.2f %12d %8d\n", b + 1, percentile(ms, 0.5), percentile(ms, 0.99),
                    lan.postsOpened() - openedBefore, failed);
    }

    // The signature of one request body, and its check.
    const QString body = QString::fromStdString(Json{
        {"from", "U1"}, {"type", "ice"}, {"payload", {{"candidate", "candidate:1 1 udp 1 10.0.0.1 5000 typ host"}}}}
                                                    .dump());
    constexpr int kRounds = 2000;
    QElapsedTimer timer;
    timer.start();
    std::vector<QString> headers;
    for (int i = 0; i < kRounds; ++i)
        headers.push_back(LanAuth::sign(body, QStringLiteral("POST"), LanAuth::newNonce(), QStringLiteral("/call/ice"),
                                        kBenchKey, QStringLiteral("K1"), LanAuth::nowSecs()));
    const double signUs = double(timer.nsecsElapsed()) / 1e3 / kRounds;
    LanNonceRecord record;
    timer.restart();
    int verified = 0;
    for (const QString& h : headers)
        verified += LanAuth::verify(body, h, QStringLiteral("POST"), QStringLiteral("/call/ice"), kBenchKey,
                                    QStringLiteral("K1"), record)
            ? 1
            : 0;
    const double verifyUs = double(timer.nsecsElapsed()) / 1e3 / kRounds;
    std::printf("HMAC per request: sign %.2f us, verify %.2f us (%d of %d verified)\n", signUs, verifyUs, verified,
                kRounds);

    runVoid(lan.dispose());
    receiver.closeWriteChannel();
    receiver.kill();
    receiver.waitForFinished(3000);
    return 0;
}

}  // namespace lan_call_bench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The folders outlive the root, whose files live in them.
    QTemporaryDir root;
    casoru::AppServices services;
    casoru::AppPaths::setTestRoot(root.path());
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--serve"))
        return lan_call_bench::serve(args[2]);
    return lan_call_bench::send(args.size() >= 2 ? std::max(1, args[1].toInt()) : 5);
}
