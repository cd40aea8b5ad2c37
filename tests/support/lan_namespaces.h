#pragma once
// Network namespaces (two unless asked for more), each with one veth link
// ("eth0" inside) into a bridge in the caller's namespace, on a /24 of their
// own (10.231.X.0/24: .1, .2... inside, .254 on the bridge): computers on one
// segment, for the LAN call tests and benchmark. Needs root; ok() says
// whether it worked and problem() why not. Everything goes with the object.
//
//   LanNamespaces net;               // or LanNamespaces net(3)
//   ASSERT_TRUE(net.ok()) << net.problem().toStdString();
//   QProcess::start("ip", {"netns", "exec", net.ns(0), ...});
//   net.setLink(1, false);           // the second one drops off the network
//   net.moveTo(1, 9);                // the second one's address becomes .9
//   LanNamespaces driven(3, true);   // with control links (controlAddress)

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace casoru::testing {

class LanNamespaces {
public:
    // controlLinks: each namespace also gets a link "ctl0" into a second
    // bridge, on a /24 of its own (controlAddress), for a test to drive its
    // programs while the first network changes under them.
    explicit LanNamespaces(int count = 2, bool controlLinks = false)
    {
        // Unique per process and per set in it: names and subnets of two
        // sets never meet, also while the last set's links are still going.
        static int made = 0;
        const qint64 pid = QCoreApplication::applicationPid();
        const int serial = made++;
        const QString tag = QString::number(pid % 100000) + QLatin1Char('x') + QString::number(serial % 10);
        subnet_ = QStringLiteral("10.%1.%2.").arg(200 + serial % 50).arg(pid % 250);
        controlSubnet_ = QStringLiteral("10.%1.%2.").arg(150 + serial % 50).arg(pid % 250);
        bridge_ = QStringLiteral("cbr") + tag;
        for (int i = 0; i < count; ++i) {
            const QChar letter(char16_t(u'a' + i));
            ns_ << QStringLiteral("casoru-lan-") + letter + QLatin1Char('-') + tag;
            links_ << QStringLiteral("cv") + letter + tag;
            if (controlLinks)
                controlLinks_ << QStringLiteral("cc") + letter + tag;
            hosts_ << i + 1;
        }
        if (controlLinks)
            controlBridge_ = QStringLiteral("cbc") + tag;
        ok_ = run({"link", "add", bridge_, "type", "bridge", "mcast_snooping", "0"}) &&
            run({"addr", "add", subnet_ + "254/24", "dev", bridge_}) && run({"link", "set", bridge_, "up"});
        for (int i = 0; ok_ && i < count; ++i) {
            const QString inside = QStringLiteral("eth0");
            ok_ = run({"netns", "add", ns_[i]}) &&
                run({"link", "add", links_[i], "type", "veth", "peer", "name", inside, "netns", ns_[i]}) &&
                run({"link", "set", links_[i], "master", bridge_}) && run({"link", "set", links_[i], "up"}) &&
                run({"-n", ns_[i], "addr", "add", address(i) + "/24", "dev", inside}) &&
                run({"-n", ns_[i], "link", "set", inside, "up"}) && run({"-n", ns_[i], "link", "set", "lo", "up"}) &&
                run({"-n", ns_[i], "route", "add", "224.0.0.0/4", "dev", inside});
        }
        if (ok_ && controlLinks) {
            ok_ = run({"link", "add", controlBridge_, "type", "bridge"}) &&
                run({"addr", "add", controlSubnet_ + "254/24", "dev", controlBridge_}) &&
                run({"link", "set", controlBridge_, "up"});
            for (int i = 0; ok_ && i < count; ++i) {
                const QString inside = QStringLiteral("ctl0");
                ok_ = run({"link", "add", controlLinks_[i], "type", "veth", "peer", "name", inside, "netns", ns_[i]}) &&
                    run({"link", "set", controlLinks_[i], "master", controlBridge_}) &&
                    run({"link", "set", controlLinks_[i], "up"}) &&
                    run({"-n", ns_[i], "addr", "add", controlAddress(i) + "/24", "dev", inside}) &&
                    run({"-n", ns_[i], "link", "set", inside, "up"});
            }
        }
    }
    ~LanNamespaces()
    {
        for (const QString& link : links_ + controlLinks_)
            run({"link", "del", link}, false);
        for (const QString& ns : ns_)
            run({"netns", "del", ns}, false);
        run({"link", "del", bridge_}, false);
        if (!controlBridge_.isEmpty())
            run({"link", "del", controlBridge_}, false);
    }

    bool ok() const { return ok_; }
    const QString& problem() const { return problem_; }
    QString ns(int i) const { return ns_[i]; }
    QString address(int i) const { return subnet_ + QString::number(hosts_.value(i)); }
    // The i-th namespace's address on its control link (with controlLinks).
    QString controlAddress(int i) const { return controlSubnet_ + QString::number(i + 1); }
    // Nothing answers there: the backend is out of reach.
    QString deadBackend() const { return QStringLiteral("https://") + subnet_ + QStringLiteral("254:9"); }
    // The bridge's own address, in the caller's namespace: what a server of
    // the caller listens on to be reached from both namespaces.
    QString bridgeAddress() const { return subnet_ + QStringLiteral("254"); }
    bool setLink(int i, bool up) { return run({"-n", ns_[i], "link", "set", "eth0", up ? "up" : "down"}); }
    // The i-th computer takes the address .host on the same link in place of its own.
    bool moveTo(int i, int host)
    {
        const QString from = address(i) + QStringLiteral("/24");
        const QString to = subnet_ + QString::number(host) + QStringLiteral("/24");
        // The last address going takes the link's routes with it; the
        // group's route comes back as a network's set-up would bring it.
        if (!run({"-n", ns_[i], "addr", "del", from, "dev", "eth0"}) ||
            !run({"-n", ns_[i], "addr", "add", to, "dev", "eth0"}) ||
            !run({"-n", ns_[i], "route", "replace", "224.0.0.0/4", "dev", "eth0"}))
            return false;
        hosts_[i] = host;
        return true;
    }

private:
    bool run(const QStringList& args, bool record = true)
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), args);
        if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
            if (record && problem_.isEmpty())
                problem_ = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(ip.readAllStandardError()).trimmed() + ip.errorString();
            return false;
        }
        return true;
    }

    QString subnet_;
    QString controlSubnet_;
    QString controlBridge_;
    QStringList controlLinks_;
    QStringList ns_;
    QString bridge_;
    QStringList links_;
    QList<int> hosts_;
    bool ok_ = false;
    QString problem_;
};

}  // namespace casoru::testing
