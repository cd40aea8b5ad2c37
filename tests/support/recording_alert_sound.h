#pragma once
// An alert sound that only counts how often it was given.
//
//   RecordingAlertSound* alerts = RecordingAlertSound::install();   // the root's AlertSound
//   ... alerts->plays == 1

#include <memory>

#include "app/core/service_registry.h"
#include "app/services/alert_sound.h"

namespace casoru::testing {

class RecordingAlertSound final : public AlertSound {
public:
    static RecordingAlertSound* install()
    {
        auto sound = std::make_unique<RecordingAlertSound>();
        RecordingAlertSound* kept = sound.get();
        ServiceRegistry::current().provide<AlertSound>(std::unique_ptr<AlertSound>(std::move(sound)));
        return kept;
    }
    void play() override { ++plays; }
    int plays = 0;
};

}  // namespace casoru::testing
