#pragma once
// What the direct-message routes share: the messages' store, the hub's
// callers and the readers of its arguments and rows.

#include <QString>

#include <string>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver::dm {

using Hub = casoru::testing::FakeSignalRHub;

// The direct-message hub.
constexpr const char* kHubPath = "/ConnectionsChatHub";

std::string text(const QString& s);
// A row's text field ("" when missing or not text).
QString field(const Json& row, const char* key);
// The invocation's argument at index when it is text, else "".
QString argumentText(const Hub::Invocation& inv, std::size_t index);

// Every direct message of the store, oldest first.
Json& messages(DevServer& dev);

// The user of the connection that invoked, on the hub at path ("" when unknown).
QString callerOn(DevServer& dev, const char* path, const Hub::Invocation& inv);
QString callerOf(DevServer& dev, const Hub::Invocation& inv);  // on the direct-message hub
// Invokes target with payload on every connection of userId to the hub at path.
void toUser(DevServer& dev, const char* path, const QString& userId, const QString& target, const Json& payload);
void toUser(DevServer& dev, const QString& userId, const QString& target, const Json& payload);

}  // namespace casoru::devserver::dm
