#pragma once
// The one way the AI configuration is saved: every screen and app action
// that changes the user's choice of AI saves through here, so that the chat
// routing's kept copy never outlives a successful save.
//
//   AiProviderApi::SaveConfigOptions o;  o.sharedProviderId = share.id;
//   const bool saved = co_await AiConfigSave::save(QStringLiteral("shared"), deviceControl, o);

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/features/ai_settings/data/ai_provider_api.h"

namespace casoru {

class AiConfigSave {
public:
    // AiProviderApi::saveConfig; a save the backend accepts clears the
    // routing's copy. A failure reaches the caller and keeps the copy.
    static QCoro::Task<bool> save(QString provider, bool useDeviceControl,
                                  AiProviderApi::SaveConfigOptions options = {});
};

}  // namespace casoru
