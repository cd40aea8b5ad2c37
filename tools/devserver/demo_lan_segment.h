#pragma once
// A second computer on this computer's local network, for the LAN call demo:
// a network namespace joined to this one by a veth link into a bridge, on a
// /24 of its own (.254 on the bridge here, .2 inside), with the LAN call
// beacons' group 239.7.7.7 routed over the bridge on both sides. Needs root;
// ok() says whether it worked and problem() why not. Everything goes with the
// object, and a segment left by a server that was killed is removed by the
// next one.
//
//   DemoLanSegment lan;
//   if (lan.ok())
//       QProcess::start("ip", {"netns", "exec", lan.ns(), program, ...});

#include <QString>
#include <QStringList>

namespace casoru::devserver {

class DemoLanSegment {
public:
    DemoLanSegment();
    ~DemoLanSegment();
    DemoLanSegment(const DemoLanSegment&) = delete;
    DemoLanSegment& operator=(const DemoLanSegment&) = delete;

    bool ok() const { return ok_; }
    const QString& problem() const { return problem_; }
    // The namespace of the other computer.
    const QString& ns() const { return ns_; }
    // Its address, and this computer's on the bridge.
    QString address() const { return subnet_ + QStringLiteral("2"); }
    QString hostAddress() const { return subnet_ + QStringLiteral("254"); }

private:
    bool run(const QStringList& args, bool record = true);
    void removeLeftovers();

    QString subnet_;
    QString ns_;
    QString bridge_;
    QString link_;
    bool ok_ = false;
    QString problem_;
};

}  // namespace casoru::devserver
