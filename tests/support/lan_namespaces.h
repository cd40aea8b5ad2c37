#pragma once
// Two network namespaces, each with one veth link ("eth0" inside) into a
// bridge in the caller's namespace, on a /24 of their own (10.231.X.0/24:
// .1 and .2 inside, .254 on the bridge): two computers on one segment, for
// the LAN call tests and benchmark. Needs root; ok() says whether it worked
// and problem() why not. Everything goes with the object.
//
//   LanNamespaces net;
//   ASSERT_TRUE(net.ok()) << net.problem().toStdString();
//   QProcess::start("ip", {"netns", "exec", net.ns(0), ...});
//   net.setLink(1, false);           // the second one drops off the network

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace casoru::testing {

class LanNamespaces {
public:
    LanNamespaces()
    {
        // Unique per process and per set in it: names and subnets of two
        // sets never meet, also while the last set's links are still going.
        static int made = 0;
        const qint64 pid = QCoreApplication::applicationPid();
        const int serial = made++;
        const QString tag = QString::number(pid % 100000) + QLatin1Char('x') + QString::number(serial % 10);
        subnet_ = QStringLiteral("10.%1.%2.").arg(200 + serial % 50).arg(pid % 250);
        ns_ = {QStringLiteral("casoru-lan-a-") + tag, QStringLiteral("casoru-lan-b-") + tag};
        bridge_ = QStringLiteral("cbr") + tag;
        links_ = {QStringLiteral("cva") + tag, QStringLiteral("cvb") + tag};
        ok_ = run({"link", "add", bridge_, "type", "bridge", "mcast_snooping", "0"}) &&
            run({"addr", "add", subnet_ + "254/24", "dev", bridge_}) && run({"link", "set", bridge_, "up"});
        for (int i = 0; ok_ && i < 2; ++i) {
            const QString inside = QStringLiteral("eth0");
            ok_ = run({"netns", "add", ns_[i]}) &&
                run({"link", "add", links_[i], "type", "veth", "peer", "name", inside, "netns", ns_[i]}) &&
                run({"link", "set", links_[i], "master", bridge_}) && run({"link", "set", links_[i], "up"}) &&
                run({"-n", ns_[i], "addr", "add", address(i) + "/24", "dev", inside}) &&
                run({"-n", ns_[i], "link", "set", inside, "up"}) && run({"-n", ns_[i], "link", "set", "lo", "up"}) &&
                run({"-n", ns_[i], "route", "add", "224.0.0.0/4", "dev", inside});
        }
    }
    ~LanNamespaces()
    {
        for (const QString& link : links_)
            run({"link", "del", link}, false);
        for (const QString& ns : ns_)
            run({"netns", "del", ns}, false);
        run({"link", "del", bridge_}, false);
    }

    bool ok() const { return ok_; }
    const QString& problem() const { return problem_; }
    QString ns(int i) const { return ns_[i]; }
    QString address(int i) const { return subnet_ + QString::number(i + 1); }
    // Nothing answers there: the backend is out of reach.
    QString deadBackend() const { return QStringLiteral("https://") + subnet_ + QStringLiteral("254:9"); }
    bool setLink(int i, bool up) { return run({"-n", ns_[i], "link", "set", "eth0", up ? "up" : "down"}); }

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
    QStringList ns_;
    QString bridge_;
    QStringList links_;
    bool ok_ = false;
    QString problem_;
};

}  // namespace casoru::testing
