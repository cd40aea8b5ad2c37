#pragma once
// The whisper command-line engine's downloads on the local backend: a Linux
// release zip holding the stand-in whisper-cli of the tests in a sub-folder,
// and a generated speech model just over 100 MiB, so that a second run finds
// it installed. Both are made once per process; their pins go into the
// application's configuration.

#include <QByteArray>
#include <QString>

#include "tests/support/fake_backend.h"

namespace casoru::devserver {

struct WhisperDemoFiles {
    QByteArray releaseZip;
    QByteArray model;
    QString releaseSha256;
    QString modelSha256;
};

inline constexpr const char* kWhisperDemoReleasePath = "/whisper/releases/whisper-bin-linux-x64.zip";
inline constexpr const char* kWhisperDemoModelPath = "/whisper/models/ggml-base.en.bin";

const WhisperDemoFiles& whisperDemoFiles();
// The "whisperCli" object of the application's configuration for this base.
casoru::testing::Json whisperDemoConfig(const QString& baseUrl);

}  // namespace casoru::devserver
