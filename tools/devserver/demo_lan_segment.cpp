/*
 * Runs a series of `ip` commands that give this computer a bridge and, joined to it, a network
 * namespace posing as a second computer. The constructor clears what dead servers left, derives
 * the names and subnet from the process id, then builds step by step until one command fails. The
 * destructor takes the pieces down again, including those of a build that stopped halfway. The
 * bool from run() is what chains the steps, and the first recorded failure becomes problem().
 */
#include "tools/devserver/demo_lan_segment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <unistd.h>

namespace casoru::devserver {
namespace demo_lan_segment {

// Names carry the server's process id, so a leftover tells whose it was.
const QString kDemoLanNsPrefix = QStringLiteral("casoru-demo-lan-");

// Linux allows an interface name 15 characters, so the prefix is short: four letters leave room
// for an 11-digit process id.
QString demoLanBridgeOf(qint64 pid)
{
    return QStringLiteral("cdlb") + QString::number(pid);
}

QString demoLanLinkOf(qint64 pid)
{
    return QStringLiteral("cdlv") + QString::number(pid);
}

}  // namespace demo_lan_segment

DemoLanSegment::DemoLanSegment()
{
    if (::geteuid() != 0) {
        problem_ = QStringLiteral("network namespaces need root");
        return;
    }
    // This goes before the new subnet is used, because process ids 250 apart share one: 4711 and
    // 4961 both give 10.188.211.x, and a dead server's bridge could still hold those addresses.
    removeLeftovers();
    const qint64 pid = QCoreApplication::applicationPid();
    // Away from the LAN tests' 10.200-249 subnets.
    subnet_ = QStringLiteral("10.188.%1.").arg(pid % 250);
    ns_ = demo_lan_segment::kDemoLanNsPrefix + QString::number(pid);
    bridge_ = demo_lan_segment::demoLanBridgeOf(pid);
    link_ = demo_lan_segment::demoLanLinkOf(pid);
    const QString group = QStringLiteral("239.7.7.7/32");
    // The order matters: the veth's far end is created inside the namespace, so that has to exist,
    // and routes are refused on a device that is not up. With snooping off, the bridge floods
    // multicast to its ports without waiting for group memberships.
    ok_ = run({"link", "add", bridge_, "type", "bridge", "mcast_snooping", "0"}) &&
        run({"addr", "add", hostAddress() + "/24", "dev", bridge_}) && run({"link", "set", bridge_, "up"}) &&
        run({"netns", "add", ns_}) &&
        run({"link", "add", link_, "type", "veth", "peer", "name", "eth0", "netns", ns_}) &&
        run({"link", "set", link_, "master", bridge_}) && run({"link", "set", link_, "up"}) &&
        run({"-n", ns_, "addr", "add", address() + "/24", "dev", "eth0"}) &&
        run({"-n", ns_, "link", "set", "eth0", "up"}) && run({"-n", ns_, "link", "set", "lo", "up"}) &&
        run({"-n", ns_, "route", "add", "224.0.0.0/4", "dev", "eth0"}) &&
        // Only the beacons' group: this computer's other multicast keeps its way.
        run({"route", "replace", group, "dev", bridge_});
}

DemoLanSegment::~DemoLanSegment()
{
    // The name is set before the first command runs, so it is empty only when the constructor gave
    // up for lack of root.
    if (ns_.isEmpty())
        return;
    // The route goes with the bridge.
    run({"link", "del", link_}, false);
    // Deleting a named namespace does not end it while a process still runs inside, which is why
    // the link was deleted by itself first.
    run({"netns", "del", ns_}, false);
    run({"link", "del", bridge_}, false);
}

void DemoLanSegment::removeLeftovers()
{
    // Whose namespaces and links there are, from both lists: a server killed
    // halfway through its teardown may have left either.
    QSet<qint64> owners;
    const auto collect = [&owners](const QStringList& args, const QRegularExpression& pattern) {
        QProcess list;
        list.start(QStringLiteral("ip"), args);
        if (!list.waitForFinished(10000))
            return;
        const QString text = QString::fromLocal8Bit(list.readAllStandardOutput());
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            owners.insert(it.next().captured(1).toLongLong());
    };
    // Multiline mode lets ^ match at each line of the list: "casoru-demo-lan-4711 (id: 0)" yields
    // 4711.
    static const QRegularExpression nsName(QStringLiteral("^") + demo_lan_segment::kDemoLanNsPrefix +
                                               QStringLiteral("(\\d+)\\b"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression linkName(QStringLiteral("\\bcdl[bv](\\d+)\\b"));
    collect({QStringLiteral("netns"), QStringLiteral("list")}, nsName);
    collect({QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")}, linkName);
    for (const qint64 owner : std::as_const(owners)) {
        // A process with that id still runs, so its segment may be in use and stays.
        if (QDir(QStringLiteral("/proc/%1").arg(owner)).exists())
            continue;
        run({"link", "del", demo_lan_segment::demoLanLinkOf(owner)}, false);
        run({"netns", "del", demo_lan_segment::kDemoLanNsPrefix + QString::number(owner)}, false);
        run({"link", "del", demo_lan_segment::demoLanBridgeOf(owner)}, false);
    }
}

bool DemoLanSegment::run(const QStringList& args, bool record)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    // A program that cannot be started fails here too, as waitForFinished then returns false.
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        if (record && problem_.isEmpty())
            problem_ = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                QString::fromLocal8Bit(ip.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

}  // namespace casoru::devserver
