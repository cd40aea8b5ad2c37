#pragma once
// The rows of the reference-faces panel of one camera: every label the
// camera's AI settings select, each with the reference picture the AI
// settings view gathered for it (or none). Nothing without a camera key or
// without selected labels for it.
//
//   ReferenceFacesPanelState { cameraKey: "cam-1"; selectedLabels: {"cam-1": ["Alice"]}; references: previews }

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class ReferenceFacesPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraKey READ cameraKey WRITE setCameraKey NOTIFY changed)
    // Camera key (or its normalised id) → list of labels.
    Q_PROPERTY(QVariantMap selectedLabels READ selectedLabels WRITE setSelectedLabels NOTIFY changed)
    // Label → picture (pictureToVariant).
    Q_PROPERTY(QVariantMap references READ references WRITE setReferences NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Each {label, hasPicture, hasImage, imageValid, picture}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ReferenceFacesPanelState(QObject* parent = nullptr);

    QString cameraKey() const { return cameraKey_; }
    void setCameraKey(const QString& key);
    QVariantMap selectedLabels() const { return selected_; }
    void setSelectedLabels(const QVariantMap& selected);
    QVariantMap references() const { return references_; }
    void setReferences(const QVariantMap& references);

    // The camera's labels: under its key as given, else its normalised id.
    QStringList labels() const;
    bool shown() const { return !labels().isEmpty(); }
    QVariantList rows() const;

signals:
    void changed();

private:
    QString cameraKey_;
    QVariantMap selected_;
    QVariantMap references_;
};

}  // namespace casoru
