#pragma once
// Neural voices on the local backend: a voice archive for "sherpa-en-amy"
// and one for "sherpa-fa-gyro", packed as the real ones are (one top folder
// holding the model and its "tokens.txt"). No real voice model can be had
// here, so each model is a placeholder just over 1 MiB: the voices install
// and list, and speaking with one fails in the runtime, so the chain moves
// on to the system voice. Their pins go into the application's
// configuration, and the remote catalog lists them at these addresses.

#include <QString>

#include "tests/support/fake_backend.h"

namespace casoru::devserver {

struct SherpaDemoVoice {
    const char* id;
    const char* name;
    const char* path;
};

inline constexpr SherpaDemoVoice kSherpaDemoVoices[] = {
    {"sherpa-en-amy", "Amy — English US (female)", "/sherpa/voices/vits-piper-en_US-amy-low.tar.bz2"},
    {"sherpa-fa-gyro", "Cedar — Persian (male)", "/sherpa/voices/vits-piper-fa_IR-gyro-medium.tar.bz2"},
};

// The "sherpaTts" object of the application's configuration for this base.
casoru::testing::Json sherpaDemoConfig(const QString& baseUrl);
// The remote catalog's entries for the two voices.
casoru::testing::Json sherpaDemoCatalogEntries(const QString& baseUrl);

}  // namespace casoru::devserver
