#pragma once
// The demo product whose detector models the local backend's catalog lists
// (ai_model_routes.cpp); the application's configuration names it as the
// user's active subscription.

#include <QString>

namespace casoru::devserver {

QString demoAiProductId();

}  // namespace casoru::devserver
