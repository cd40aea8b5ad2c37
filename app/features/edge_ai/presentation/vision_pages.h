#pragma once
// The logic of the local AI hub's picture pages.
//
// The ask-image page is a language-model page: its model list until a
// model opens (which on this system never happens), then a picture, a
// question and the answer.
//
//   AskImagePageState { id: st; container: scope.container }
//   CasoruButton { label: "Gallery"; action: function () { st.pickImage() } }
//
// The face and object detection pages share one state: a photo from the
// picture library or one still of the webcam is sent, as picked, to the
// face and object recogniser, and what it finds becomes boxes over the
// picture and a summary line.
//
//   DetectionPageState { id: st; kind: DetectionPageState.Faces }
//   DetectionOverlay { picture: st.picture; boxes: st.boxes }
//
// A failure of the picker, of reading the picked file or of the webcam is
// not caught here: it reaches the error guard and the page stays as it was.
// Every step after a wait first checks that the page still exists.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/edge_ai/presentation/detection_overlay.h"
#include "app/features/edge_ai/presentation/local_chat_pages.h"

namespace casoru {

struct FaceDetectionResult;
struct ObjectDetectionResult;

class AskImagePageState : public casoru::LocalModelPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    // The kept JPEG as decoded (a QImage), for the picture area.
    Q_PROPERTY(QVariant picture READ pictureVariant NOTIFY imageChanged)
    // The latest assistant message's text; empty before the first answer.
    Q_PROPERTY(QString answer READ answer NOTIFY changed)
public:
    static constexpr qint64 kNoticeMs = 8000;
    static constexpr int kPickMaxWidth = 1280;
    static constexpr int kJpegQuality = 90;
    static QString defaultQuestion();

    // The picture's first frame re-encoded as JPEG (quality 90) at the same
    // size; std::runtime_error with the decoder's text when it is no
    // picture, "Empty pixel buffer." when it decodes to no pixels.
    static QByteArray toJpeg(const QByteArray& bytes);

    explicit AskImagePageState(QObject* parent = nullptr);

    ModelTask task() const override { return ModelTask::askImage; }
    qint64 noticeMs() const override { return kNoticeMs; }

    QString question() const { return question_; }
    void setQuestion(const QString& text);
    bool hasImage() const { return !imageBytes_.isEmpty(); }
    QImage picture() const { return picture_; }
    QVariant pictureVariant() const { return QVariant::fromValue(picture_); }
    QByteArray imageBytes() const { return imageBytes_; }
    QString answer() const;

    // One picture from the library; a cancelled pick changes nothing.
    Q_INVOKABLE void pickImage();
    QCoro::Task<> pickImageNow();

signals:
    void questionChanged();
    void imageChanged();

private:
    QString question_;
    QByteArray imageBytes_;
    QImage picture_;
};

class DetectionPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Kind { Faces, Objects };
    Q_ENUM(Kind)
private:
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY kindChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
    // The last picture that decoded, as shown (a QImage); its boxes are
    // fractions of it.
    Q_PROPERTY(QVariant picture READ pictureVariant NOTIFY changed)
    // Width over height of that picture; 1 before the first.
    Q_PROPERTY(double aspect READ aspect NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The line under the picture: "Detecting…", the summary or "Error: …";
    // empty before the first pick.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList boxes READ boxes NOTIFY changed)
public:
    static constexpr int kPickMaxWidth = 1600;
    static constexpr qint64 kStillTimeoutMs = 8000;
    // Picked files are read whole; one larger than this is refused.
    static constexpr qint64 kMaxFileBytes = 128LL * 1024 * 1024;

    static QString facesSummary(const QList<FaceDetectionResult>& faces);
    static QString objectsSummary(const QList<ObjectDetectionResult>& objects);
    static QList<DetectionBox> faceBoxes(const QList<FaceDetectionResult>& faces);
    static QList<DetectionBox> objectBoxes(const QList<ObjectDetectionResult>& objects);

    explicit DetectionPageState(QObject* parent = nullptr);
    ~DetectionPageState() override;

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    QString title() const;
    QString intro() const;
    bool hasImage() const { return !picture_.isNull(); }
    QImage picture() const { return picture_; }
    QVariant pictureVariant() const { return QVariant::fromValue(picture_); }
    double aspect() const { return aspect_; }
    bool busy() const { return busy_; }
    QString status() const { return status_; }
    QVariantList boxes() const;
    QList<DetectionBox> boxList() const { return boxes_; }

    // source: "gallery" (the picture library) or "camera" (one webcam
    // still). Does nothing while a detection runs.
    Q_INVOKABLE void pick(const QString& source);
    QCoro::Task<> pickNow(QString source);

signals:
    void kindChanged();
    void changed();

private:
    QCoro::Task<> detect(QByteArray bytes);

    Kind kind_ = Faces;
    QImage picture_;
    double aspect_ = 1.0;
    QList<DetectionBox> boxes_;
    bool busy_ = false;
    QString status_;
};

}  // namespace casoru
