#pragma once
// Draws a monochrome vector asset in a square, every painted pixel replaced
// by one colour (source-in), so one asset serves every palette.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CasoruIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // An asset path such as "assets/icons/lock.svg" or "qrc:/assets/...".
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)
public:
    explicit CasoruIconItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString source() const { return source_; }
    void setSource(const QString& s);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    bool valid() const;

    // The resource path of an asset path ("assets/x.svg" -> ":/assets/x.svg").
    static QString resourcePath(const QString& source);
    // The tinted picture at a pixel size (cached per asset, size and colour).
    static QImage render(const QString& source, QSize pixels, const QColor& color);

signals:
    void sourceChanged();
    void colorChanged();

private:
    QString source_;
    QColor color_ = Qt::black;
};

}  // namespace casoru
