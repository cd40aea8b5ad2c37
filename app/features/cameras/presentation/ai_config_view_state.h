#pragma once
// The face previews of the camera AI settings view: one picture per face
// label the view offers, primed from a per-user cache
// ("ai_label_previews_v1_<user id>"), then taken from the upload queue
// ("uploads_pending_v1") and the backend's labelled pictures, which win over
// a draft. A load also brings the local face recogniser's pictures in line
// with the labels, once per label set (and on every forced refresh).
// Picture addresses are fetched under SafeImageFetch's rule; one that fails it
// stays an address without an image.
//
//   AiConfigViewState { labels: ["Alice", "Bob"]; userId: ""; onPreviewsChanged: ... }
//   state.loadFacePreviews(true);        // the refresh control
//
// The view starts priming when it is complete and again whenever it gets a
// label set that differs (sameLabelSet). Nothing here is shown to the user
// as an error: failures are logged and the load goes on.
//
// Given the cameras screen's DetectionSettings, it also shows them: the
// settings' labels and user become its own, its previews go back to the
// settings after every change, and it keeps the camera cards (`cards`) and
// the summary banner up to date with every edit.
//
//   AiConfigViewState { settings: cams.detectionSettings }

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/services/faces/picture_item.h"

namespace casoru {

class AiConfigCardsModel;
class DetectionSettings;

// Label as the view writes it → its preview, in insertion order.
using FacePreviewMap = QList<QPair<QString, PictureItem>>;

class AiConfigViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_MOC_INCLUDE("app/features/cameras/domain/detection_settings.h")
    Q_MOC_INCLUDE("app/features/cameras/presentation/ai_config_cards_model.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY labelsChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Label → picture map (see pictureToVariant).
    Q_PROPERTY(QVariantMap previews READ previewsVariant NOTIFY previewsChanged)
    Q_PROPERTY(casoru::DetectionSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(casoru::AiConfigCardsModel* cards READ cards CONSTANT)
    // Shown while some camera has a label selected.
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
public:
    static constexpr const char* kCacheKeyPrefix = "ai_label_previews_v1_";
    static constexpr const char* kRefreshTooltip = "Load/Refresh face pictures from cloud";

    explicit AiConfigViewState(QObject* parent = nullptr);
    ~AiConfigViewState() override;

    QStringList labels() const { return labels_; }
    // Another label set clears the primed flag and primes again once the
    // view is complete.
    void setLabels(const QStringList& labels);
    QString userId() const { return userId_; }
    void setUserId(const QString& userId);
    bool loading() const { return loading_; }
    const FacePreviewMap& previewMap() const { return previews_; }
    QVariantMap previewsVariant() const;
    Q_INVOKABLE QVariantMap previewFor(const QString& label) const;

    DetectionSettings* settings() const;
    // Starts the settings' loads when nobody has yet.
    void setSettings(DetectionSettings* settings);
    AiConfigCardsModel* cards() const { return cards_; }
    bool bannerVisible() const { return !bannerText_.isEmpty(); }
    // "<n> camera(s) configured with <m> unique label(s)", counted over the
    // cameras with a label selected; empty while there is none.
    QString bannerText() const { return bannerText_; }
    Q_INVOKABLE void toggleExpanded(const QString& cameraKey);

    // Cache first, then an unforced load when a label has no preview.
    Q_INVOKABLE void primePreviews();
    Q_INVOKABLE void loadFacePreviews(bool force = false);

    // Same length, and the same set of trimmed, lower-cased, non-blank labels.
    static bool sameLabelSet(const QStringList& a, const QStringList& b);
    static QString normalizeLabel(const QString& label) { return label.trimmed().toLower(); }
    static QString previewCacheKey(const QString& userId) { return QString::fromLatin1(kCacheKeyPrefix) + userId; }

    // The awaitable forms, for whoever needs to know when they end.
    static QCoro::Task<> prime(QPointer<AiConfigViewState> self);
    static QCoro::Task<> load(QPointer<AiConfigViewState> self, bool force);
    // Whether the cache gave any preview (applied to the map when it did).
    static QCoro::Task<bool> loadCachedPreviews(QPointer<AiConfigViewState> self);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void labelsChanged();
    void userIdChanged();
    void loadingChanged();
    // The whole map after every change (the view's callback).
    void previewsChanged();
    void settingsChanged();
    void bannerChanged();

private:
    void refreshFromSettings();
    static QCoro::Task<QString> resolveUserId(QPointer<AiConfigViewState> self);
    static void saveCachedPreviews(const QString& userId, const FacePreviewMap& previews);
    void putPreview(const QString& label, const PictureItem& picture);
    void setLoading(bool loading);

    QStringList labels_;
    QString userId_;
    FacePreviewMap previews_;
    bool loading_ = false;
    bool primed_ = false;
    bool complete_ = false;
    QString lastSyncedKey_;
    QPointer<DetectionSettings> settings_;
    AiConfigCardsModel* cards_;
    QString bannerText_;
};

}  // namespace casoru
