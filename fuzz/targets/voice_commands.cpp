// The short-command matchers over any text a person may say or type: each
// gives a command or none and never throws; a command names an action of
// the table with arguments the registry takes as they are, a device command
// names a device or all of them, and normalising twice changes nothing.
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/ko_ui_actions.h"
#include "app/features/ai_actions/domain/voice_command_matcher.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(voice_commands)
{
    casoru::fuzz::Input in(data, size);
    const QString text = in.restText();
    const QString normal = casoru::normalizeTranscript(text);
    CASORU_FUZZ_CHECK(casoru::normalizeTranscript(normal) == normal);
    CASORU_FUZZ_CHECK(normal.trimmed() == normal);
    for (const auto& command : {casoru::matchVoiceCommand(text), casoru::matchActionIntent(text)}) {
        if (!command)
            continue;
        CASORU_FUZZ_CHECK(casoru::koUiActionsByName().find(command->action) != nullptr);
        bool valid = true;
        try {
            casoru::AppActionRegistry::validateArgs(command->action, command->args);
        } catch (const casoru::ActionValidationError&) {
            valid = false;
        }
        CASORU_FUZZ_CHECK(valid);
    }
    if (const auto device = casoru::matchDeviceCommand(text)) {
        CASORU_FUZZ_CHECK(device->all || !device->name.isEmpty());
        CASORU_FUZZ_CHECK(device->name.trimmed() == device->name);
    }
    return 0;
}
