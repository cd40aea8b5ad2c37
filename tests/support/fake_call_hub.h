#pragma once
// The call hub's own behaviour on a FakeSignalRHub: each connection belongs
// to the user its token names; a "Send…" invocation reaches every connection
// of the target user as the matching "Receive…" event with the sender's id
// first; an answer or decline also tells the sender's other connections that
// the call was handled elsewhere; rooms keep their members, answer
// "JoinCallRoom" with the roster and tell the others who joined or left;
// an invite reaches the invitee as "IncomingGroupCall". Each routed "Send…"
// is also announced as `relayed`, for a server that keeps a call history.
//
//   FakeSignalRHub hub(backend, "/CallHub");
//   FakeCallHub calls(hub, [](const FakeSignalRHub::Client& c) { return userOfToken(c.token); });
//   calls.toUser("U1", "ReceiveOffer", Json::array({"U2", offer}));   // as if U2 sent it
//   calls.liveConnections("U1");  calls.roster("room-1");

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "tests/support/fake_signalr_hub.h"

namespace casoru::testing {

class FakeCallHub : public QObject {
    Q_OBJECT
public:
    using UserOf = std::function<QString(const FakeSignalRHub::Client& client)>;

    FakeCallHub(FakeSignalRHub& hub, UserOf userOfClient, QObject* parent = nullptr);

    FakeSignalRHub& hub() { return hub_; }
    // The user of the connection that made the invocation ("" when unknown).
    QString userOf(const FakeSignalRHub::Invocation& invocation) const;
    // Invokes event with arguments on every connection of userId (but skip).
    void toUser(const QString& userId, const QString& event, const Json& arguments, const QString& skip = {});
    int liveConnections(const QString& userId) const;
    QStringList roster(const QString& roomId) const;

signals:
    // A "Send…" invocation from one user to another, after it was routed.
    void relayed(const QString& method, const QString& from, const QString& to, const nlohmann::ordered_json& payload);

private:
    void route(const QString& method, const QString& event);

    FakeSignalRHub& hub_;
    UserOf userOf_;
    QMap<QString, QStringList> rooms_;
};

}  // namespace casoru::testing
