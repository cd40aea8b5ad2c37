/*
 * Builds two demo attachments in code, a painted JPEG of a room and a hand-assembled PDF, so no
 * asset files are needed. The two public functions each build theirs on the first call and
 * afterwards return the same object.
 */
#include "tools/devserver/demo_attachments.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace casoru::devserver {
namespace demo_attachments {

DemoAttachment drawPhoto()
{
    QImage image(960, 640, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wall(0, 0, 0, 640);
    wall.setColorAt(0, QColor(0xF3, 0xE7, 0xD3));
    wall.setColorAt(1, QColor(0xD9, 0xC2, 0x9F));
    p.fillRect(image.rect(), wall);
    p.fillRect(QRect(0, 470, 960, 170), QColor(0x8B, 0x5E, 0x3C));  // floor
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x4A, 0x6F, 0x8A));  // sofa
    // Stays in force for all later shapes, so none gets an outline.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(140, 360, 460, 150), 30, 30);
    p.setBrush(QColor(0x3B, 0x5B, 0x73));
    p.drawRoundedRect(QRect(120, 300, 500, 90), 30, 30);
    p.setBrush(QColor(0x55, 0x55, 0x5A));  // lamp stand
    p.drawRect(QRect(742, 250, 10, 260));
    p.drawEllipse(QRect(707, 500, 80, 18));
    // The glow fades to zero alpha at radius 180, the same radius as the circle drawn with it, so
    // no edge shows. It comes before the shade, which must cover its middle.
    QRadialGradient glow(747, 210, 180);
    glow.setColorAt(0, QColor(255, 236, 170, 220));
    glow.setColorAt(1, QColor(255, 236, 170, 0));
    p.setBrush(glow);
    p.drawEllipse(QPoint(747, 210), 180, 180);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));  // shade
    p.drawPolygon(QPolygon({QPoint(690, 250), QPoint(804, 250), QPoint(780, 170), QPoint(714, 170)}));
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));  // the plug
    p.drawRoundedRect(QRect(850, 430, 46, 46), 10, 10);
    p.setBrush(QColor(0x34, 0xC7, 0x59));
    p.drawEllipse(QRect(866, 446, 14, 14));
    // Painting has to be finished before the image is encoded below.
    p.end();
    DemoAttachment out;
    // Writes straight into out.bytes, with no copy afterwards.
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    out.contentType = "image/jpeg";
    out.size = image.size();
    return out;
}

// A minimal PDF 1.4 file: one A4 page with two lines of text.
DemoAttachment writePlan()
{
    const QByteArray content = "BT /F1 20 Tf 72 760 Td (Living room plan) Tj 0 -32 Td /F1 12 Tf "
                               "(Lamp plug on at 7:00, off at 23:30. Heater plug next week.) Tj ET";
    // Order matters: an object's number is its index plus one, and references such as "2 0 R" and
    // "/Root 1 0 R" rely on it. The stream length is taken from the content, so the text can
    // change freely.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Records the byte position where the object starts, for the xref table. The header takes
        // 9 bytes, so the first offset is 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Five objects give a count of 6, since the table also holds the free entry 0.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    // The size stays default, as a document has no pixel dimensions.
    return DemoAttachment{pdf, "application/pdf", {}};
}

}  // namespace demo_attachments

const DemoAttachment& demoPhoto()
{
    // Initialized once, even with concurrent first calls; the returned reference stays valid until
    // static objects are destroyed at exit.
    static const DemoAttachment photo = demo_attachments::drawPhoto();
    return photo;
}

const DemoAttachment& demoPlan()
{
    static const DemoAttachment plan = demo_attachments::writePlan();
    return plan;
}

}  // namespace casoru::devserver
