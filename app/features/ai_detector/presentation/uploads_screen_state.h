#pragma once
// The logic of UploadsScreen.qml ("Train Model"): the known labels (the
// server's merged into the list kept on this computer), the stored pictures
// of the selected label with their regions, a drawing canvas, and the
// pending drafts of every label with the two upload actions.
//
// Pictures reach the screen three ways: from the picture editor (a new photo
// from the gallery or a webcam, or a stored picture re-drawn), by restoring
// the canvas draft of an unfinished drawing, or by loading a pending draft
// into the canvas. Drafts are kept through PictureDrafts, which merges with
// what the AI detector screen stored in the same entry meanwhile.
//
// Addresses of stored pictures go through SafeImageFetch only: an address it
// refuses shows no picture and opens no editor.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/picture_item.h"

namespace casoru {

class UploadsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool picturesLoading READ picturesLoading NOTIFY picturesChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    // One map per label: label, type, text ("Ann (face)"), selected.
    Q_PROPERTY(QVariantList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString selectedType READ selectedType NOTIFY labelsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY labelsChanged)
    Q_PROPERTY(QString newLabelText READ newLabelText WRITE setNewLabelText NOTIFY newLabelTypeChanged)
    Q_PROPERTY(QString newLabelType READ newLabelType WRITE setNewLabelType NOTIFY newLabelTypeChanged)
    // The pictures section: the new drafts of the selection, then the stored
    // pictures (see tileOf in the source for the keys).
    Q_PROPERTY(QVariantList pictureTiles READ pictureTiles NOTIFY picturesChanged)
    Q_PROPERTY(int storedCount READ storedCount NOTIFY picturesChanged)
    // Every pending draft: id, source, caption, points, shape, color,
    // opacity, basis.
    Q_PROPERTY(QVariantList pending READ pending NOTIFY pendingChanged)
    // The canvas.
    Q_PROPERTY(bool hasCanvasPicture READ hasCanvasPicture NOTIFY canvasChanged)
    Q_PROPERTY(QString canvasSource READ canvasSource NOTIFY canvasChanged)
    Q_PROPERTY(QVariantList canvasPoints READ canvasPoints NOTIFY canvasChanged)
    Q_PROPERTY(QSizeF canvasBasis READ canvasBasis NOTIFY canvasChanged)
    Q_PROPERTY(bool editingStored READ editingStored NOTIFY canvasChanged)
    Q_PROPERTY(QString drawMode READ drawMode WRITE setDrawMode NOTIFY canvasChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY canvasChanged)
    Q_PROPERTY(double fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY canvasChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY canvasChanged)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)

public:
    explicit UploadsScreenState(QObject* parent = nullptr);
    ~UploadsScreenState() override;

    // Opening the screen: stored labels and selection, the server's labels,
    // the selection's pictures, the canvas draft, the pending drafts.
    Q_INVOKABLE void start();
    QCoro::Task<> bootstrap();

    bool loading() const { return loading_; }
    bool picturesLoading() const { return picturesLoading_; }
    bool uploading() const { return uploading_; }
    QVariantList labels() const;
    QString selectedLabel() const { return selection_.label; }
    QString selectedType() const { return selection_.type; }
    bool hasSelection() const { return !selection_.label.isEmpty() && !selection_.type.isEmpty(); }
    QString newLabelText() const { return newLabelText_; }
    void setNewLabelText(const QString& text);
    QString newLabelType() const { return newLabelType_; }
    void setNewLabelType(const QString& type);
    QVariantList pictureTiles() const;
    int storedCount() const { return int(pictures_.size()); }
    QVariantList pending() const;
    bool hasCanvasPicture() const { return !canvas_.image.isEmpty(); }
    QString canvasSource() const { return canvasSource_; }
    QVariantList canvasPoints() const;
    QSizeF canvasBasis() const { return canvas_.basis.value_or(QSizeF()); }
    bool editingStored() const { return canvas_.editingId.has_value(); }
    QString drawMode() const { return canvas_.drawMode; }
    void setDrawMode(const QString& mode);
    QColor color() const { return canvas_.color; }
    void setColor(const QColor& color);
    double fillOpacity() const { return canvas_.opacity; }
    void setFillOpacity(double opacity);
    double strokeWidth() const { return canvas_.strokeWidth; }
    void setStrokeWidth(double width);
    static QVariantList swatches();

    QList<LabelType> labelList() const { return labels_; }
    QList<PictureDraft> drafts() const { return drafts_; }
    QList<PictureItem> pictures() const { return pictures_; }
    const CanvasDraft& canvas() const { return canvas_; }
    QSizeF areaSize() const { return areaSize_; }

    // Labels.
    Q_INVOKABLE void selectLabel(const QString& label, const QString& type);
    // "Set": the "Label" field's text with the chosen type.
    Q_INVOKABLE void submitLabel();
    void addLabel(const QString& text);
    // "Save" of "Edit Label / Type".
    Q_INVOKABLE void renameLabel(const QString& newLabel);
    QCoro::Task<> rename(QString newLabel);

    // Stored pictures.
    Q_INVOKABLE void editStoredPicture(const QString& pictureId);
    QCoro::Task<> redrawStored(QString pictureId);
    Q_INVOKABLE void deletePicture(const QString& pictureId);
    Q_INVOKABLE void deleteSelection();

    // "Add Photo": source "gallery" or "camera".
    Q_INVOKABLE void addPhoto(const QString& source);
    QCoro::Task<> selectPhoto(QString source);

    // Canvas input, in drawing-area coordinates.
    Q_INVOKABLE void setAreaSize(double width, double height);
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void dragStart(double x, double y);
    Q_INVOKABLE void dragUpdate(double x, double y);
    Q_INVOKABLE void dragEnd();
    // "Add to List" and "Cancel".
    Q_INVOKABLE void addToList();
    Q_INVOKABLE void cancelCanvas();

    // Pending drafts.
    Q_INVOKABLE void removePending(const QString& id);
    Q_INVOKABLE void loadPendingIntoCanvas(const QString& id);
    // "Upload All Labels" and "Upload This Label".
    Q_INVOKABLE void uploadAll();
    Q_INVOKABLE void uploadThisLabel();
    QCoro::Task<> uploadPending(bool currentLabelOnly);

    // The draft an editor's {"pending": map} hands back; nothing for a map
    // whose label, type, size or opacity are of the wrong kind.
    std::optional<PictureDraft> draftFromEditor(const QVariant& pending);

signals:
    void loadingChanged();
    void picturesChanged();
    void uploadingChanged();
    void labelsChanged();
    void newLabelTypeChanged();
    void pendingChanged();
    void canvasChanged();

private:
    QCoro::Task<> loadLabels();
    QCoro::Task<> fetchPictures();
    QCoro::Task<> fetchAddresses(QList<PictureItem> pictures, int generation);
    QCoro::Task<> openEditorForNew(QByteArray bytes);
    QCoro::Task<> deleteOne(QString pictureId);
    QCoro::Task<> deleteAll();
    void setLoading(bool loading);
    void setSelection(const LabelType& selection);
    void persistPending();
    void saveCanvasDraft();
    void loadCanvasDraft();
    void setCanvasImage(const QByteArray& bytes);
    // The stored picture's own bytes (inline, else fetched), or none.
    QByteArray bytesOf(const PictureItem& picture) const;

    PictureDrafts store_{PictureDrafts::Dialect::uploads};
    bool loading_ = true;
    bool picturesLoading_ = false;
    bool uploading_ = false;
    QList<LabelType> labels_;
    LabelType selection_{QString(), QStringLiteral("face")};
    QString newLabelText_;
    QString newLabelType_ = QStringLiteral("face");
    QList<PictureItem> pictures_;
    int picturesGeneration_ = 0;
    // Pictures fetched from their address, by picture id.
    QHash<QString, QByteArray> fetched_;
    QList<PictureDraft> drafts_;
    CanvasDraft canvas_;
    QString canvasSource_;
    QSizeF areaSize_;
};

}  // namespace casoru
