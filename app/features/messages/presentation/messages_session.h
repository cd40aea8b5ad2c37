#pragma once
// What the parts of the messages screen share: the signed-in user as the
// screen read it at start-up, and the services every part talks to (the
// direct-message hub, the call source, the chat cache, the outbox and the
// chat view service). The screen state owns one and hands it to its parts;
// time comes from the app clock (Clock::instance()).

#include <QString>

namespace casoru {
class ChatLocalDb;
class ChatOutbox;
class DMSSignalRService;
}  // namespace casoru

namespace casoru::messages {

class CallSource;
class ChatViewService;

struct MessagesSession {
    DMSSignalRService& hub;
    CallSource& calls;
    ChatLocalDb& db;
    ChatOutbox& outbox;
    ChatViewService& chatView;

    // Empty until start-up has read the session store.
    QString currentUserId;
    QString firstName;
    QString lastName;
};

}  // namespace casoru::messages
