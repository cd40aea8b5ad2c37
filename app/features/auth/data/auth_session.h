#pragma once
// What the sign-in screens need of the stored session and of the
// neighbouring services that run after a sign-in, in one place.

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru::authsession {

// The stored session's access token; the empty text when there is none.
QCoro::Task<QString> accessToken();
// The stored session's user id; the empty text when there is none.
QCoro::Task<QString> userId();
// Stores a session without tokens for a new account that still has to be
// verified; the verification screen reads the user id from it.
QCoro::Task<> saveUnverifiedUser(QString userId);

// Lets the background face detection run and starts it when configured;
// returns at once.
void startBackgroundFaceDetection();
// Whether a call invite that a push stored while the application was closed
// is waiting (it becomes the active invite).
QCoro::Task<bool> consumeStoredCallInvite();
// Shows the call console over the dashboard for that invite.
QCoro::Task<> ensureCallConsoleVisible();

}  // namespace casoru::authsession
