/*
 * Holds the fixed sticker grid and measures received text in visible characters rather than in
 * UTF-16 units.
 */
#include "app/features/calls/domain/call_stickers.h"

#include <QTextBoundaryFinder>

namespace casoru {

const QStringList& callStickers()
{
    // Built on the first call and shared from then on. The order matters beyond the grid, because
    // quickCallStickers takes the first five.
    static const QStringList stickers = {
        QStringLiteral("👍"),    QStringLiteral("❤️"), QStringLiteral("😂"),    QStringLiteral("😮"),
        QStringLiteral("😢"),    QStringLiteral("🙏"),      QStringLiteral("👏"),    QStringLiteral("🔥"),
        QStringLiteral("🎉"),    QStringLiteral("😍"),      QStringLiteral("😎"),    QStringLiteral("🤔"),
        QStringLiteral("😅"),    QStringLiteral("😡"),      QStringLiteral("👌"),    QStringLiteral("💯"),
        QStringLiteral("🥳"), QStringLiteral("😭"),      QStringLiteral("🤩"), QStringLiteral("😴"),
        QStringLiteral("🤝"), QStringLiteral("✌️"), QStringLiteral("🙌"),    QStringLiteral("💔"),
        QStringLiteral("😘"),    QStringLiteral("🤣"),   QStringLiteral("😱"),    QStringLiteral("🤯"),
        QStringLiteral("🥺"), QStringLiteral("😏"),      QStringLiteral("🤗"), QStringLiteral("💪"),
    };
    return stickers;
}

QStringList quickCallStickers()
{
    return callStickers().mid(0, 5);
}

int stickerClusterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Each positive boundary closes one cluster, and the finder answers -1 at the end. A heart
    // with its variation selector is two units but counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    while (finder.toNextBoundary() > 0)
        ++clusters;
    return clusters;
}

bool isShowableSticker(const QString& sticker)
{
    if (sticker.isEmpty())
        return false;
    // Cheap bound first: a cluster holds at least one UTF-16 unit.
    if (sticker.size() <= kMaxStickerClusters)
        return true;
    // Only longer text needs the full count: ten thumbs-up are 20 units but 10 clusters, so they
    // pass.
    return stickerClusterCount(sticker) <= kMaxStickerClusters;
}

}  // namespace casoru
