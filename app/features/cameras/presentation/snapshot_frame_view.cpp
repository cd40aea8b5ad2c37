#include "app/features/cameras/presentation/snapshot_frame_view.h"

#include <QPainter>

#include "app/services/camera_frame_service.h"

namespace casoru {

SnapshotFrameView::SnapshotFrameView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

QObject* SnapshotFrameView::notifierObject() const
{
    return notifier_.data();
}

void SnapshotFrameView::setNotifier(QObject* notifier)
{
    auto* n = qobject_cast<FrameNotifier*>(notifier);
    if (n == notifier_.data())
        return;
    disconnect(link_);
    notifier_ = n;
    if (n)
        link_ = connect(n, &FrameNotifier::changed, this, &SnapshotFrameView::take);
    emit notifierChanged();
    take();
}

void SnapshotFrameView::setFill(Fill fill)
{
    if (fill == fill_)
        return;
    fill_ = fill;
    emit fillChanged();
    update();
}

void SnapshotFrameView::take()
{
    const QByteArray frame = notifier_ ? notifier_->frame() : QByteArray();
    hasFrame_ = !frame.isEmpty();
    if (hasFrame_) {
        QImage next = QImage::fromData(frame);
        if (next.isNull() || next.width() <= 0 || next.height() <= 0) {
            invalid_ = true;
        } else {
            invalid_ = false;
            image_ = std::move(next);
            ++decoded_;
            update();
        }
    } else {
        invalid_ = false;
    }
    emit frameChanged();
}

QRectF SnapshotFrameView::placement(QSizeF image, QSizeF canvas, Fill fill)
{
    if (fill == Stretch || image.width() <= 0 || image.height() <= 0)
        return QRectF(QPointF(0, 0), canvas);
    const double scale = std::max(canvas.width() / image.width(), canvas.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(QPointF((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), size);
}

void SnapshotFrameView::paint(QPainter* painter)
{
    if (image_.isNull())
        return;
    const QSizeF canvas(width(), height());
    painter->setClipRect(QRectF(QPointF(0, 0), canvas));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(placement(QSizeF(image_.size()), canvas, fill_), image_);
}

}  // namespace casoru
