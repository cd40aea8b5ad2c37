#pragma once
// The camera hub's routing between viewers and camera hosts on a fake hub,
// as the backend does it: a connection with a "deviceId" query is a host;
// what a viewer sends for a camera reaches every host connection with the
// viewer's user id and the camera id in front; what a host addresses to a
// user reaches that user's viewer connections with the host's device id as
// the sender (and the camera id second for answers, candidates and ends).
// Users are told apart by their tokens.
//
//   CameraHubRelay relay(cameraHub, {{"tok-1", "U1"}, {"tok-2", "U2"}});

#include <QHash>
#include <QString>

#include "tests/support/fake_signalr_hub.h"

namespace casoru::testing {

class CameraHubRelay {
public:
    CameraHubRelay(FakeSignalRHub& hub, QHash<QString, QString> usersByToken);

private:
    FakeSignalRHub::Reply fromViewer(const FakeSignalRHub::Invocation& inv, const QString& event);
    FakeSignalRHub::Reply fromHost(const FakeSignalRHub::Invocation& inv, const QString& event);
    std::optional<FakeSignalRHub::Client> client(const QString& connectionId) const;

    FakeSignalRHub& hub_;
    QHash<QString, QString> users_;
};

}  // namespace casoru::testing
