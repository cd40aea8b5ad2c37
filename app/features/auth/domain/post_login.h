#pragma once
// What follows every successful sign-in (password, biometric, browser and
// passkey roads alike), and the entry into the dashboard.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace casoru {

class PostLogin {
public:
    struct Options {
        // User name and password to keep for the next biometric sign-in of
        // the new session's user (only when the user asked for it).
        std::optional<std::pair<QString, QString>> saveCreds;
        // The user declined: forget what was kept for that user.
        bool forgetSavedCreds = false;
    };

    // Each step's failure is swallowed and the next step runs: keep or
    // forget the credentials, forget the cached profile, capture the session
    // as the active saved account, start the call engine, allow the
    // background face detection.
    static QCoro::Task<> run(Options options);

    // Unless `screen` is gone: starts the realtime warm-up and makes
    // "/dashboard" the navigator's only page, then shows a call invite that
    // a push stored while the application was closed.
    static QCoro::Task<> enterDashboard(QPointer<QObject> screen);
};

}  // namespace casoru
