#pragma once
// Piper on the local backend: a release zip with a stand-in "piper" program
// in its "piper/" folder, and two voices (over 1 MiB each) with their
// ".json" configurations. The release's pin goes into the application's
// configuration; a voice is fetched once the user allows its address.

#include <QString>

#include "tests/support/fake_backend.h"

namespace casoru::devserver {

inline constexpr const char* kPiperDemoReleasePath = "/piper/releases/piper_linux_x86_64.zip";
inline constexpr const char* kPiperDemoVoicePaths[] = {"/piper/voices/fa_IR-demo-medium.onnx",
                                                       "/piper/voices/en_US-demo-low.onnx"};

// The "piper" object of the application's configuration for this base.
casoru::testing::Json piperDemoConfig(const QString& baseUrl);

}  // namespace casoru::devserver
