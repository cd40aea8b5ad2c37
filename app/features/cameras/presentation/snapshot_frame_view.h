#pragma once
// A camera's latest snapshot frame, painted from its FrameNotifier: the frame
// is decoded when it arrives and the last one that decoded stays on screen
// until the next good one. A frame that does not decode leaves the picture
// as it was and raises `invalid` until a good frame comes.
//
//   SnapshotFrameView { notifier: st.frameNotifier; fill: SnapshotFrameView.Cover }
//
// `hasFrame` is false while the notifier holds no bytes (none yet, or an
// empty frame).

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class FrameNotifier;

class SnapshotFrameView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* notifier READ notifierObject WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(Fill fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(bool invalid READ invalid NOTIFY frameChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY frameChanged)
    Q_PROPERTY(int imageWidth READ imageWidth NOTIFY frameChanged)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY frameChanged)
public:
    // Stretch fills the item; Cover keeps the frame's proportions and crops
    // what overflows.
    enum Fill { Stretch, Cover };
    Q_ENUM(Fill)

    explicit SnapshotFrameView(QQuickItem* parent = nullptr);

    QObject* notifierObject() const;
    void setNotifier(QObject* notifier);
    Fill fill() const { return fill_; }
    void setFill(Fill fill);
    bool hasFrame() const { return hasFrame_; }
    bool invalid() const { return invalid_; }
    bool hasImage() const { return !image_.isNull(); }
    int imageWidth() const { return image_.width(); }
    int imageHeight() const { return image_.height(); }
    const QImage& image() const { return image_; }
    // Frames decoded so far (good ones only).
    int decoded() const { return decoded_; }

    // Where an image of size goes in an item of size canvas.
    static QRectF placement(QSizeF image, QSizeF canvas, Fill fill);

    void paint(QPainter* painter) override;

signals:
    void notifierChanged();
    void fillChanged();
    void frameChanged();

private:
    void take();

    QPointer<FrameNotifier> notifier_;
    QMetaObject::Connection link_;
    Fill fill_ = Stretch;
    QImage image_;
    bool hasFrame_ = false;
    bool invalid_ = false;
    int decoded_ = 0;
};

}  // namespace casoru
