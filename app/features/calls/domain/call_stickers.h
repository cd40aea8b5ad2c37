#pragma once
// The stickers a call's participants throw onto each other's screens: the
// picker's 32 in grid order, the quick row of the More sheet, and the check
// that keeps a received sticker to something that fits one big glyph.
//
//   callStickers().size();                      // 32
//   isShowableSticker(QStringLiteral("👍"));    // true; "" or 17 clusters: false

#include <QString>
#include <QStringList>

namespace casoru {

// A peer may send any text; longer ones than this are not drawn.
constexpr int kMaxStickerClusters = 16;

const QStringList& callStickers();
// The first five, the More sheet's quick row.
QStringList quickCallStickers();
// User-perceived characters (grapheme clusters) in text.
int stickerClusterCount(const QString& text);
// Non-empty and at most kMaxStickerClusters clusters.
bool isShowableSticker(const QString& sticker);

}  // namespace casoru
