#pragma once
// Where the face recogniser's model files come from and what they must hash
// to (lower-case hexadecimal SHA-256): settings of the installation, read
// from the "faceModels" object of the configuration file (appConfigPath()):
//
//   "faceModels": {"packUrl": "https://…/buffalo_l.zip", "recognizerSha256": "<hex>",
//                  "detectorUrl": "https://…", "detectorSha256": "<hex>",
//                  "cascadeFile": "/usr/share/…/haarcascade_frontalface_default.xml",
//                  "cascadeSha256": "<hex>"}
//
// A model file without a pin is never downloaded and never taken as
// present. Addresses must be https; an invalid entry keeps its default.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace casoru {

struct FaceModelSettings {
    QString packUrl;           // the model pack archive (zip)
    QString recognizerSha256;  // of the pack's "w600k_r50.onnx"
    QString detectorUrl;       // "face_detection_yunet_2023mar.onnx"
    QString detectorSha256;
    // The Haar cascade the recogniser finds faces with, from the
    // distribution's opencv-data package, and its pin.
    QString cascadeFile = QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
    QString cascadeSha256 = QStringLiteral("0f7d4527844eb514d4a4948e822da90fbb16a34a0bbbbc6adc6498747a5aafb0");

    // The settings of a configuration file's text; what does not read is
    // described in problems and keeps its default.
    static FaceModelSettings fromConfigJson(const QByteArray& json, QStringList* problems = nullptr);
    // The settings in force: the configuration file's, read on first use,
    // unless others were installed.
    static const FaceModelSettings& current();
    static void install(const FaceModelSettings& settings);
    // Back to reading the configuration file at the next use.
    static void reset();
};

}  // namespace casoru
