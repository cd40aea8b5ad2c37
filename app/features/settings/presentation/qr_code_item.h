#pragma once
// A QR code drawn from text (libqrencode), dark modules on white with a
// quiet zone, scaled to whole pixels per module so scanners read it. QML:
//   QrCodeItem { text: state.setupUri; width: 220; height: 220 }

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool valid() const { return !modules_.isNull(); }

    // One pixel per module, no margin; a null image when the text cannot be encoded.
    static QImage encode(const QString& text);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    QImage modules_;
};

}  // namespace casoru
