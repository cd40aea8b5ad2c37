#pragma once
// The face recogniser's model files: the recognition model of the model pack
// (delivered inside a zip archive) and the face detection model. Both
// addresses and the SHA-256 each file must have are settings
// (FaceModelSettings); a file without a pin is never downloaded and never
// taken as present. Downloads stream into a temporary file beside the target,
// are checked against their pin and only then renamed into place, so a
// truncated or altered file is never used.
//
//   std::optional<QString> folder = co_await FaceModelsDownloader::ensure();   // never throws

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class FaceModelsDownloader {
public:
    static constexpr const char* kRecognizerFile = "w600k_r50.onnx";
    static constexpr const char* kDetectorFile = "face_detection_yunet_2023mar.onnx";

    // <support folder>/face_models/buffalo_l (not created here).
    static QString cacheDir();
    // Both required files are in folder and match their pins.
    static QCoro::Task<bool> present(QString folder);
    // The model folder once both files are there (downloading what is
    // missing), nothing when they could not be had. Calls made while a run
    // is going share it.
    static QCoro::Task<std::optional<QString>> ensure();

    // The SHA-256 of a file as lower-case hex; empty when it cannot be read.
    static QString sha256OfFile(const QString& path);
};

}  // namespace casoru
