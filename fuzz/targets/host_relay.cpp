// What the AI chat-room hub relays from the user's AI hosts: a job's progress
// or a sign-in address (the first byte picks which), with any arguments (the
// rest, JSON), read by the relay's own handlers. A record is kept only under
// a backend, masked, with its figures in range; a kept address is an https
// one on the allow-list.
#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_host/data/host_relay_readers.h"
#include "app/platform/app_config.h"
#include "fuzz/fuzz_target.h"

namespace casoru {

struct HostRelayProbe {
    static void run(fuzz::Input& in)
    {
        using Json = nlohmann::ordered_json;
        const bool progress = in.byte() % 2 == 0;
        const Json arguments = parseJsonBounded(in.rest());
        if (arguments.is_discarded())
            return;
        AiHostProgressService relay;
        int heard = 0;
        QObject::connect(&relay, &AiHostProgressService::progressChanged, [&heard] { ++heard; });
        QObject::connect(&relay, &AiHostProgressService::loginUrlChanged, [&heard] { ++heard; });
        if (progress)
            relay.onJobProgress(arguments);
        else
            relay.onLoginUrl(arguments);
        CASORU_FUZZ_CHECK(heard <= 1);
        for (auto it = relay.progress().cbegin(); it != relay.progress().cend(); ++it) {
            CASORU_FUZZ_CHECK(!it.key().isEmpty() && it.key() == it.value().backend);
            const std::optional<double> fraction = it.value().fraction();
            CASORU_FUZZ_CHECK(!fraction || (*fraction >= 0.0 && *fraction <= 1.0));
            CASORU_FUZZ_CHECK(!it.value().label.contains(QLatin1String("token=abc123")));
        }
        if (relay.loginUrl())
            CASORU_FUZZ_CHECK(isAllowedSignInUrl(*relay.loginUrl(), appConfig().aiHostInstall.signInHosts));
    }
};

}  // namespace casoru

CASORU_FUZZ_TARGET(host_relay)
{
    casoru::fuzz::Input in(data, size);
    casoru::HostRelayProbe::run(in);
    return 0;
}
