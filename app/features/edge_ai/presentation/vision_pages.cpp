/*
 * Turns a picked photo or a webcam still into what two picture pages show. The ask-image side
 * re-encodes the picture as JPEG and keeps it beside the question, while the detection side passes
 * the picked bytes to the recogniser and keeps boxes and a summary line. Both start a guarded
 * coroutine, decode on a worker thread and touch members again only after a QPointer shows that
 * the page still exists. In a detection, pickNow fetches the bytes, marks the page busy and
 * handles failure; detect decodes, publishes the picture, runs the recogniser and clears the busy
 * mark on success.
 */
#include "app/features/edge_ai/presentation/vision_pages.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/core/bounded_file.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/data/webcam_still.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/faces/face_recognition_service.h"

namespace casoru {
namespace {

// The picker's own scaled copy is capped by width only.
constexpr int kVisionPickMaxHeight = 1 << 16;
// What a detection page draws of a picture: larger ones are scaled down for
// the screen, the recogniser still gets the picked bytes.
constexpr int kVisionShownMaxSide = 2048;

// fromRgba reads the number as 0xAARRGGBB, so the leading FF makes each of these colours opaque:
// 0xFF22DD66 is red 22, green DD and blue 66 in hex.
const QColor kFaceMatchColour = QColor::fromRgba(0xFF22DD66);
const QColor kFaceOtherColour = QColor::fromRgba(0xFFFFAA00);
const QColor kObjectColour = QColor::fromRgba(0xFFEF5DA8);

// What a worker thread hands back to the waiting coroutine. A failed decode travels as text in
// error; jpeg is filled on the ask-image path alone and stays empty for a detection.
struct VisionDecoded {
    QImage image;
    QByteArray jpeg;
    QString error;
};

// Rounds to a whole percent, so 0.876 becomes 87.6 and then "88%". The value is not clamped: a
// confidence above 1 would show more than 100%.
QString visionPercent(double confidence)
{
    return QString::number(qRound64(confidence * 100)) + QLatin1Char('%');
}

// The first frame, or the decoder's reason in error.
QImage visionFirstFrame(const QByteArray& bytes, QString* error)
{
    QBuffer buffer;
    // QBuffer ignores setData while it is open, so the bytes go in before open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage frame = reader.read();
    if (frame.isNull())
        *error = reader.errorString();
    return frame;
}

}  // namespace

// ---- Ask image ----

QString AskImagePageState::defaultQuestion()
{
    return QStringLiteral("Describe what you see in this picture.");
}

// Runs on a worker thread and so uses nothing of the page object. A failure leaves as an
// exception, which the worker in pickImageNow turns into text.
QByteArray AskImagePageState::toJpeg(const QByteArray& bytes)
{
    QString error;
    QImage frame = visionFirstFrame(bytes, &error);
    if (frame.isNull())
        throw std::runtime_error(error.toStdString());
    // The size is taken now because frame is reset below, and a null QImage reports 0 for both
    // sides.
    const int width = frame.width();
    const int height = frame.height();
    // The rebuilt image below borrows these pixels without copying them, so rgba has to stay alive
    // until the JPEG is written. A picture 1280 pixels wide has rows of 1280 * 4 = 5120 bytes.
    const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
    // Lets go of the decoded pixels before the encoder needs memory of its own; from here on only
    // rgba holds the picture.
    frame = QImage();
    if (rgba.isNull() || rgba.sizeInBytes() <= 0 || !rgba.constBits())
        throw std::runtime_error("Empty pixel buffer.");
    // RGBA rows of 4-byte pixels carry no padding, so the buffer is the
    // pixels as they are; JPEG keeps their colour and drops the alpha.
    const QImage rebuilt(rgba.constBits(), width, height, width * 4, QImage::Format_RGBA8888);
    // Declared before the buffer that writes into it, so it outlives that buffer's pointer to it.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(rebuilt.convertToFormat(QImage::Format_RGB888)))
        throw std::runtime_error(writer.errorString().toStdString());
    return out;
}

AskImagePageState::AskImagePageState(QObject* parent) : LocalModelPageState(parent), question_(defaultQuestion()) {}

void AskImagePageState::setQuestion(const QString& text)
{
    // An unchanged text sends no signal, so a binding that writes the same value back ends here.
    if (text == question_)
        return;
    question_ = text;
    emit questionChanged();
}

QString AskImagePageState::answer() const
{
    if (!controller_)
        return {};
    const QList<LocalChatMessage>& all = controller_->messages();
    // Walks from the newest message back, so with two answers the second is returned. While a new
    // question waits for its answer, the previous answer is still the one found.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->role == ChatRole::assistant)
            return it->text;
    return {};
}

void AskImagePageState::pickImage()
{
    spawnGuarded(pickImageNow(), QStringLiteral("local_ai.ask_image.pick"));
}

QCoro::Task<> AskImagePageState::pickImageNow()
{
    // Turns null when the page is destroyed. After a co_await it is tested before any member is
    // used, since the page may have closed during the wait.
    QPointer<AskImagePageState> self(this);
    const std::optional<PickedImage> picked =
        co_await ImagePicker::instance().pickFromLibrary(kPickMaxWidth, kVisionPickMaxHeight, kJpegQuality);
    if (!self || !picked)
        co_return;
    const QByteArray bytes = picked->bytes;
    // Captures the bytes by value and not the page, because it runs on another thread and may
    // finish after the page is gone.
    const auto work = [bytes] {
        VisionDecoded d;
        try {
            d.jpeg = toJpeg(bytes);
            // Decoded from the new JPEG rather than from the picked bytes, so the page shows the
            // very picture that imageBytes_ holds.
            d.image = QImage::fromData(d.jpeg, "JPEG");
        } catch (const std::exception& e) {
            d.error = QString::fromUtf8(e.what());
        }
        return d;
    };
    const VisionDecoded done = co_await QtConcurrent::run(work);
    if (!self)
        co_return;
    // Leaves before either member is assigned, so an unreadable pick keeps the earlier picture. An
    // empty JPEG counts as a failure even when no error text came with it.
    if (!done.error.isEmpty() || done.jpeg.isEmpty()) {
        const QString why = done.error.isEmpty() ? QStringLiteral("no picture") : done.error;
        debugPrint(QStringLiteral("AskImage: image normalise failed — ") + why);
        MessageService::instance()->dismiss();
        MessageService::show(QStringLiteral("Could not read this image: ") + why);
        co_return;
    }
    // Both members change before the one signal, because hasImage reads the bytes and picture
    // reads the image on the same notification.
    imageBytes_ = done.jpeg;
    picture_ = done.image;
    emit imageChanged();
}

// ---- Face and object detection ----

QString DetectionPageState::facesSummary(const QList<FaceDetectionResult>& faces)
{
    if (faces.isEmpty())
        return QStringLiteral("No faces found.");
    // Counts the matches among all faces: three faces with one match give "3 face(s) · 1
    // recognized".
    qsizetype matched = 0;
    for (const FaceDetectionResult& f : faces)
        matched += f.isMatch ? 1 : 0;
    return QString::number(faces.size()) + QStringLiteral(" face(s) · ") + QString::number(matched) +
        QStringLiteral(" recognized");
}

QString DetectionPageState::objectsSummary(const QList<ObjectDetectionResult>& objects)
{
    if (objects.isEmpty())
        return QStringLiteral("No objects found. (First run downloads the model — try again.)");
    // QHash has no dependable order, so this list remembers the labels as they first appear. The
    // labels person, car, person give "2 person  ·  1 car".
    QStringList order;
    QHash<QString, int> counts;
    for (const ObjectDetectionResult& o : objects) {
        if (!counts.contains(o.label))
            order << o.label;
        // operator[] creates a zero entry for a new label, so the contains test above has to come
        // before it.
        ++counts[o.label];
    }
    QStringList parts;
    for (const QString& label : order)
        parts << QString::number(counts.value(label)) + QLatin1Char(' ') + label;
    return parts.join(QStringLiteral("  ·  "));
}

QList<DetectionBox> DetectionPageState::faceBoxes(const QList<FaceDetectionResult>& faces)
{
    QList<DetectionBox> out;
    for (const FaceDetectionResult& f : faces) {
        DetectionBox b;
        b.x1 = f.x1;
        b.y1 = f.y1;
        b.x2 = f.x2;
        b.y2 = f.y2;
        b.color = f.isMatch ? kFaceMatchColour : kFaceOtherColour;
        b.radius = 6;
        // An absent and an empty label are treated alike. The percentage is added for matches
        // only, so a match without a name reads "face 93%" and an unmatched face just "face".
        b.label = f.label && !f.label->isEmpty() ? *f.label : QStringLiteral("face");
        if (f.isMatch)
            b.label += QLatin1Char(' ') + visionPercent(f.confidence);
        b.labelColor = Qt::black;
        out << b;
    }
    return out;
}

QList<DetectionBox> DetectionPageState::objectBoxes(const QList<ObjectDetectionResult>& objects)
{
    QList<DetectionBox> out;
    for (const ObjectDetectionResult& o : objects) {
        DetectionBox b;
        b.x1 = o.x1;
        b.y1 = o.y1;
        b.x2 = o.x2;
        b.y2 = o.y2;
        b.color = kObjectColour;
        b.radius = 4;
        // Unlike a face, an object shows its confidence in every case, for example "car 88%".
        b.label = o.label + QLatin1Char(' ') + visionPercent(o.confidence);
        b.labelColor = Qt::white;
        out << b;
    }
    return out;
}

DetectionPageState::DetectionPageState(QObject* parent) : QObject(parent) {}

DetectionPageState::~DetectionPageState() = default;

void DetectionPageState::setKind(Kind kind)
{
    if (kind == kind_)
        return;
    // A detection that has begun decoding is not affected, because detect works from its own copy
    // of the kind.
    kind_ = kind;
    emit kindChanged();
}

QString DetectionPageState::title() const
{
    return kind_ == Faces ? QStringLiteral("Face Detection") : QStringLiteral("Object Detection");
}

QString DetectionPageState::intro() const
{
    if (kind_ == Faces)
        return QStringLiteral("Pick a photo to detect & recognize faces on-device.\nEnrolled people show their "
                              "name; others show \"face\".");
    return QStringLiteral(
        "Pick a photo to detect & label objects on-device\n(people, cars, animals, everyday items — 80 classes).");
}

QVariantList DetectionPageState::boxes() const
{
    QVariantList out;
    for (const DetectionBox& b : boxes_)
        out << b.toVariant();
    return out;
}

void DetectionPageState::pick(const QString& source)
{
    if (busy_)
        return;
    spawnGuarded(pickNow(source), QStringLiteral("local_ai.detection.pick"));
}

QCoro::Task<> DetectionPageState::pickNow(QString source)
{
    // Tested again here because pickNow is public and can be called without going through pick.
    if (busy_)
        co_return;
    QPointer<DetectionPageState> self(this);
    QByteArray bytes;
    // Any source other than "camera" opens the picture library. Both branches only fill bytes; the
    // page's state is not touched until they are done.
    if (source == QLatin1String("camera")) {
        bytes =
            co_await takeWebcamStill(ServiceRegistry::current().get<WebcamBroker>(), kPickMaxWidth, kStillTimeoutMs);
    } else {
        const std::optional<PickedImage> picked =
            co_await ImagePicker::instance().pickFromLibrary(kPickMaxWidth, kVisionPickMaxHeight, 90);
        if (!self || !picked)
            co_return;
        // The file as it is: the recogniser reads it at its own size, and
        // what the file holds (or fails to hold) is what the page reports.
        QString why;
        // The limit is 128 * 1024 * 1024 = 134217728 bytes. The throw below happens before busy_
        // is set, so no busy state has to be undone on that way out.
        const std::optional<QByteArray> read = readBoundedRegularFile(picked->path, kMaxFileBytes, &why);
        if (!read)
            throw std::runtime_error((QStringLiteral("the picked file could not be read: ") + why).toStdString());
        bytes = *read;
    }
    // busy_ is set only after the picking, so two picks can be waiting at once. The first to
    // deliver its bytes starts the detection, and one that arrives while it runs is dropped here.
    if (!self || busy_)
        co_return;
    boxes_.clear();
    busy_ = true;
    status_ = QStringLiteral("Detecting…");
    emit changed();
    // Holds the exception past the catch block, so that failure, success and a closed page are
    // sorted out in one place below.
    std::exception_ptr failure;
    try {
        co_await detect(std::move(bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    // On success detect has already cleared busy_ and set the summary, so only a failure on a page
    // that still exists has work left.
    if (!failure || !self)
        co_return;
    // The earlier picture stays; what was found on it went with the pick.
    busy_ = false;
    status_ = QStringLiteral("Error: ") + describeException(failure);
    emit changed();
}

QCoro::Task<> DetectionPageState::detect(QByteArray bytes)
{
    QPointer<DetectionPageState> self(this);
    // Copied before the first wait: setKind may run meanwhile, and the recogniser call and the
    // summary must belong to the same kind.
    const Kind kind = kind_;
    // Shares the byte array instead of moving it, because the recogniser needs the same bytes
    // after the decoding.
    const auto work = [bytes] {
        VisionDecoded d;
        d.image = visionFirstFrame(bytes, &d.error);
        // Scales by the longer side, so 4000 x 3000 becomes 2048 x 1536. Boxes are fractions of
        // the picture and therefore fit the smaller copy too.
        if (!d.image.isNull() && (d.image.width() > kVisionShownMaxSide || d.image.height() > kVisionShownMaxSide))
            d.image =
                d.image.scaled(kVisionShownMaxSide, kVisionShownMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return d;
    };
    const VisionDecoded decoded = co_await QtConcurrent::run(work);
    if (!self)
        co_return;
    // Throws to the catch in pickNow. It stands before the assignments, so a pick that does not
    // decode leaves the earlier picture and aspect in place, and the division below never meets a
    // zero height.
    if (decoded.image.isNull() || decoded.image.height() <= 0)
        throw std::runtime_error(
            (decoded.error.isEmpty() ? QStringLiteral("the picture has no pixels") : decoded.error).toStdString());
    picture_ = decoded.image;
    aspect_ = double(decoded.image.width()) / double(decoded.image.height());
    // Shows the new picture while the recogniser is still working; the status keeps saying
    // "Detecting…" and the boxes are still empty.
    emit changed();

    // Results gather in locals, because the page may close during the recogniser call.
    QList<DetectionBox> found;
    QString summary;
    if (kind == Faces) {
        // The enrolled faces may have changed since the recogniser last
        // learnt them; its answer does not matter here.
        co_await FaceRecognitionService::reloadFaces();
        if (!self)
            co_return;
        const QList<FaceDetectionResult> faces = co_await FaceRecognitionService::detectAndRecognize(bytes);
        found = faceBoxes(faces);
        summary = facesSummary(faces);
    } else {
        const QList<ObjectDetectionResult> objects = co_await FaceRecognitionService::detectObjects(bytes);
        found = objectBoxes(objects);
        summary = objectsSummary(objects);
    }
    if (!self)
        co_return;
    // Boxes, busy mark and summary change together before the signal, so the page does not show
    // new boxes with an old status.
    boxes_ = std::move(found);
    busy_ = false;
    status_ = summary;
    emit changed();
}

}  // namespace casoru
