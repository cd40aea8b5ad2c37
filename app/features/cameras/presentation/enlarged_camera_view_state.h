#pragma once
// The enlarged view of one camera: the picture box the user sizes (by the
// three presets or by dragging its corner), held between 320 x 240 and 95 %
// of the page's width by 85 % of its height, and the camera's stored facts
// as the view shows them.
//
//   EnlargedCameraViewState { id: st; camera: cams.enlarged; pageWidth: width; pageHeight: height }
//   Item { width: st.boxWidth; height: st.boxHeight }
//   st.applyPreset(2);             // "Full HD (1920x1080)": drawn as large as the page allows
//   st.dragBy(dx, dy);             // the corner handle
//   Text { text: st.sizeText }     // "Current size: 1920x1080"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class EnlargedCameraViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The camera as the cameras screen hands it: cameraId, cameraName,
    // cameraType, deviceId, ip, streamType, wifiSSID, localIP, isActive, isAlive.
    Q_PROPERTY(QVariantMap camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(qreal pageWidth READ pageWidth WRITE setPageWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal pageHeight READ pageHeight WRITE setPageHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal requestedWidth READ requestedWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal requestedHeight READ requestedHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal boxWidth READ boxWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal boxHeight READ boxHeight NOTIFY sizeChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY sizeChanged)
    Q_PROPERTY(QStringList presetLabels READ presetLabels CONSTANT)
    Q_PROPERTY(QString cameraKey READ cameraKey NOTIFY cameraChanged)
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY cameraChanged)
    // The facts block: two lines of texts, then the badges.
    Q_PROPERTY(QStringList firstLine READ firstLine NOTIFY cameraChanged)
    Q_PROPERTY(QStringList secondLine READ secondLine NOTIFY cameraChanged)
    // Each {label, text, positive}: "Active: Yes" is positive (green), the rest plain.
    Q_PROPERTY(QVariantList badges READ badges NOTIFY cameraChanged)
public:
    static constexpr qreal kMinWidth = 320;
    static constexpr qreal kMinHeight = 240;
    static constexpr qreal kStartWidth = 800;
    static constexpr qreal kStartHeight = 600;

    explicit EnlargedCameraViewState(QObject* parent = nullptr);

    QVariantMap camera() const { return camera_; }
    void setCamera(const QVariantMap& camera);
    qreal pageWidth() const { return pageWidth_; }
    void setPageWidth(qreal w);
    qreal pageHeight() const { return pageHeight_; }
    void setPageHeight(qreal h);
    qreal requestedWidth() const { return requestedWidth_; }
    qreal requestedHeight() const { return requestedHeight_; }
    qreal maxWidth() const { return pageWidth_ * 0.95; }
    qreal maxHeight() const { return pageHeight_ * 0.85; }
    qreal boxWidth() const;
    qreal boxHeight() const;
    QString sizeText() const;
    static QStringList presetLabels();
    QString cameraKey() const;
    bool isLocal() const;
    QStringList firstLine() const;
    QStringList secondLine() const;
    QVariantList badges() const;

    // "<label>: <value>", with "—" for an absent or empty value.
    static QString infoText(const QString& label, const QVariant& value);
    // {label, text, positive} for a badge: booleans read "Yes"/"No".
    static QVariantMap badge(const QString& label, const QVariant& value);

    // 0 "Small (640x480)", 1 "HD (1280x720)", 2 "Full HD (1920x1080)"; the
    // request is kept as it is, the box is held when drawn.
    Q_INVOKABLE void applyPreset(int index);
    // The corner handle moved by (dx, dy): the request follows, held to the page.
    Q_INVOKABLE void dragBy(qreal dx, qreal dy);

signals:
    void cameraChanged();
    void sizeChanged();

private:
    static qreal hold(qreal value, qreal minimum, qreal maximum);

    QVariantMap camera_;
    qreal pageWidth_ = 0;
    qreal pageHeight_ = 0;
    qreal requestedWidth_ = kStartWidth;
    qreal requestedHeight_ = kStartHeight;
};

}  // namespace casoru
