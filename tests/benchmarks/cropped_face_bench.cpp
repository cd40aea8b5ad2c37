// The face cut out of labelled pictures, as the label chips and the
// reference panel ask for it: the time of a first look (base64 decode, image
// decode, crop, PNG encode) against a cached one, and how resident memory
// grows with 500 labelled pictures, since both caches are kept for the whole
// run (the slope is what to read). Run by hand; nothing is asserted.
//
//   build/bin/cropped_face_bench
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

#include "app/app_services.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/features/cameras/presentation/cropped_face_image.h"

namespace {

constexpr int kPictures = 500;

long croppedFaceResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A 640 x 480 JPEG with a little texture, so it does not shrink to nothing.
casoru::PictureItem croppedFacePicture(int n)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 7 % 360, 120, 200));
    QPainter p(&image);
    for (int i = 0; i < 60; ++i)
        p.fillRect((i * 37 + n) % 620, (i * 53 + n) % 460, 20, 20, QColor::fromHsv((i * 13) % 360, 200, 150));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    casoru::PictureItem item;
    item.id = QStringLiteral("pic-%1").arg(n);
    item.label = QStringLiteral("Person %1").arg(n % 40);
    item.imageBase64 = QString::fromLatin1(jpeg.toBase64());
    item.points = {{200, 120}, {440, 120}, {440, 380}, {200, 380}};
    return item;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    casoru::AppServices services;

    std::vector<casoru::PictureItem> pictures;
    pictures.reserve(kPictures);
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(croppedFacePicture(i));

    std::printf("pictures  resident_kb  first_us_avg  cached_us_avg  cache_entries\n");
    const long startKb = croppedFaceResidentKb();
    double firstTotalUs = 0;
    double cachedTotalUs = 0;
    for (int i = 0; i < kPictures; ++i) {
        QElapsedTimer t;
        t.start();
        const auto first = casoru::CroppedFaceImage::faceOf(pictures[size_t(i)]);
        firstTotalUs += double(t.nsecsElapsed()) / 1000.0;
        t.restart();
        const auto cached = casoru::CroppedFaceImage::faceOf(pictures[size_t(i)]);
        cachedTotalUs += double(t.nsecsElapsed()) / 1000.0;
        if (first.image.isNull() || cached.image.isNull())
            std::printf("picture %d could not be cut\n", i);
        if ((i + 1) % 50 == 0) {
            std::printf("%8d  %11ld  %12.1f  %13.1f  %lld\n", i + 1, croppedFaceResidentKb(), firstTotalUs / (i + 1),
                        cachedTotalUs / (i + 1),
                        static_cast<long long>(casoru::CamerasScreen::pictureCache().size() +
                                               casoru::CamerasScreen::cropCache().size()));
        }
    }
    const long endKb = croppedFaceResidentKb();
    std::printf("growth: %ld kB over %d pictures, %.1f kB per picture\n", endKb - startKb, kPictures,
                double(endKb - startKb) / kPictures);
    casoru::CamerasScreen::clearImageCaches();
    std::printf("after clearImageCaches: %ld kB resident\n", croppedFaceResidentKb());
    return 0;
}
