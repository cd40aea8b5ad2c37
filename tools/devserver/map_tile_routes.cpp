// Map tiles drawn here, so the maps work with no tile service in reach: a
// plain ground with a grid and each tile's "z/x/y", in a light and a dark
// set, at 256 pixels or at 512 for the "@2x" addresses. The configuration
// this server writes points the application's tile templates here.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// Digits and "/" in a 3 × 5 grid, one row per string: text without fonts,
// since this server runs without a display.
const char* const kGlyphs[11][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"}, {"..#", "..#", ".#.", "#..", "#.."},
};

void drawLabel(QPainter& p, const QString& text, int x, int y, int cell, const QColor& color)
{
    for (const QChar ch : text) {
        const int g = ch == u'/' ? 10 : ch.digitValue();
        if (g < 0)
            continue;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kGlyphs[g][row][col] == '#')
                    p.fillRect(x + col * cell, y + row * cell, cell, cell, color);
        x += 4 * cell;
    }
}

QByteArray drawTile(bool dark, int z, int x, int y, int scale)
{
    const int size = 256 * scale;
    QImage image(size, size, QImage::Format_RGB32);
    // A checkerboard of two close shades shows where tiles meet.
    const bool odd = (x + y) % 2 != 0;
    image.fill(dark ? (odd ? QColor(0x22, 0x26, 0x2c) : QColor(0x1d, 0x21, 0x26))
                    : (odd ? QColor(0xf2, 0xef, 0xe9) : QColor(0xec, 0xe8, 0xe0)));
    QPainter p(&image);
    const QColor line = dark ? QColor(0x2f, 0x35, 0x3d) : QColor(0xdc, 0xd6, 0xcb);
    for (int i = 32 * scale; i < size; i += 32 * scale) {
        p.fillRect(i, 0, scale, size, line);
        p.fillRect(0, i, size, scale, line);
    }
    const QColor edge = dark ? QColor(0x45, 0x4c, 0x56) : QColor(0xb9, 0xb2, 0xa6);
    p.fillRect(0, 0, size, 2 * scale, edge);
    p.fillRect(0, 0, 2 * scale, size, edge);
    drawLabel(p, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y), 10 * scale, 10 * scale, 3 * scale,
              dark ? QColor(0x9a, 0xa3, 0xad) : QColor(0x6b, 0x66, 0x5e));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/tiles/*", [](const RecordedRequest& r) {
        static const QRegularExpression kPath(
            QStringLiteral("^/tiles/(light|dark)/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})(@2x)?\\.png$"));
        const QRegularExpressionMatch m = kPath.match(r.path);
        if (!m.hasMatch())
            return FakeResponse::text(404, "No such tile");
        const int z = m.captured(2).toInt();
        const int x = m.captured(3).toInt();
        const int y = m.captured(4).toInt();
        if (z > 19 || x >= (1 << z) || y >= (1 << z))
            return FakeResponse::text(404, "No such tile");
        FakeResponse answer = FakeResponse::text(
            200, drawTile(m.captured(1) == QLatin1String("dark"), z, x, y, m.captured(5).isEmpty() ? 1 : 2),
            "image/png");
        answer.headers.insert("Cache-Control", "public, max-age=86400");
        return answer;
    });
});

}  // namespace casoru::devserver
