#pragma once
// Choosing one picture from the user's picture library. On Linux the XDG
// desktop portal's file chooser asks (org.freedesktop.portal.FileChooser);
// the chosen file is scaled down to fit the given box and re-encoded as
// JPEG. Tests install their own picker.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

struct PickedImage {
    QString path;      // the chosen file
    QString name;      // its base name
    QByteArray bytes;  // the encoded picture to send
};

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // Nothing when the user cancels; a failure (no portal, unreadable file)
    // raises std::runtime_error.
    virtual QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int jpegQuality) = 0;

    static ImagePicker& instance();
    // Installs a picker (tests); null restores the portal's.
    static void setInstance(std::unique_ptr<ImagePicker> picker);

    // Reads the picture at `path`, scales it down to fit maxWidth × maxHeight
    // (never up) and encodes it as JPEG; raises std::runtime_error when the
    // file is not a readable picture.
    static PickedImage prepare(const QString& path, int maxWidth, int maxHeight, int jpegQuality);
};

namespace detail {
// Receives the portal's Response signal for one request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void onResponse(uint code, const QVariantMap& results) { emit answered(code, results); }
signals:
    void answered(uint code, const QVariantMap& results);
};
}  // namespace detail

class PortalImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int jpegQuality) override;
};

}  // namespace casoru
