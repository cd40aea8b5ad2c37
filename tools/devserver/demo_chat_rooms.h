#pragma once
// The AI chat rooms of the local backend's accounts, shared by the REST
// routes of the rooms, the AI chat-room hub and the voice routes.

#include <QDateTime>
#include <QString>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver::ai_rooms {

// The AI chat-room hub.
constexpr const char* kHubPath = "/ChatHub";

// The caller's rooms, oldest first; the demo account gets one to start with.
Json& roomsOf(DevServer& dev, const QString& userId);
Json* findRoom(Json& rooms, const QString& id);
Json newRoom(const QString& userId, const QDateTime& at);
// Appends the question and the demo's canned answer, and counts tokens.
void addExchange(Json& room, const QString& question, const QDateTime& at);
// Appends a spoken turn and the spoken answer (both base64 WAV); a user's
// recording too large to keep is stored without its audio.
void addVoiceExchange(Json& room, const QString& userAudio, const QString& answerAudio, const QDateTime& at);

}  // namespace casoru::devserver::ai_rooms
