// The notifications page has no state of its own; it only shows its empty state.
#include "app/core/screen_registry.h"

CASORU_REGISTER_SCREEN("NotificationScreen", "qrc:/qml/features/notifications/presentation/NotificationScreen.qml");
