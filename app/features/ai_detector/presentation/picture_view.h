#pragma once
// What the picture screens (uploads, AI detector) show of a training picture
// or a draft: its inline image text decoded, its bytes as a data address an
// Image loads, its region points as the painters take them, and the shape a
// label's type locks to.
//
//   const QByteArray bytes = PictureView::inlineBytes(item.imageBase64);   // "data:…;base64,…" or bare
//   image.source = PictureView::dataUrl(bytes);

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "app/services/faces/picture_item.h"

namespace casoru {

class PictureView {
public:
    // The base64 text after its last "," decoded; empty when it is no valid base64.
    static QByteArray inlineBytes(const QString& imageBase64);
    // "data:image/<format>;base64,…" for encoded picture bytes; empty for none.
    static QString dataUrl(const QByteArray& bytes);
    // [{x, y}] maps.
    static QVariantList pointsVariant(const QList<Point>& points);
    // Whether type names faces, in any letter case.
    static bool isFace(const QString& type);
    // "box" for a face label, "region" for any other.
    static QString shapeFor(const QString& type);
    // Whether an editor's hand-back value is a finite number (not a text).
    static bool isNumber(const QVariant& value);
};

}  // namespace casoru
