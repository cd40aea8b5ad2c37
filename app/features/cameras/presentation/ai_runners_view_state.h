#pragma once
// The "AI Runners" tab: the face and video detector models of the products
// the user holds, one card each, opening the model's detail screen.
//
//   AiRunnersViewState { unavailableCameraIds: camerasState.unavailableIds }
//   state.openModelDetail(0);   // pushes "AiModelDetailScreen"
//
// The models load once, when the view is complete. Products come from
// BillingService; every product's catalog is asked at once and one failing
// request fails the load (the list keeps what it held). Models merge by id:
// one seen again takes the later record at the first place; models without
// an id are dropped.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/cameras/data/ai_models_service.h"

namespace casoru {

class AiRunnersViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QStringList unavailableCameraIds READ unavailableCameraIds WRITE setUnavailableCameraIds NOTIFY
                   unavailableCameraIdsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // One map per model: id, modelName, versionText ("No version" when none),
    // runsHere (runners published for this system).
    Q_PROPERTY(QVariantList models READ modelsVariant NOTIFY modelsChanged)
public:
    static constexpr const char* kEmptyText =
        "No Face or Video AI models available.\nSubscribe to models in the AI Models page.";

    explicit AiRunnersViewState(QObject* parent = nullptr);

    QStringList unavailableCameraIds() const { return unavailable_; }
    void setUnavailableCameraIds(const QStringList& ids);
    bool loading() const { return loading_; }
    const QList<AiModelDto>& models() const { return models_; }
    QVariantList modelsVariant() const;

    Q_INVOKABLE void loadModels();
    Q_INVOKABLE void openModelDetail(int index);

    static QCoro::Task<> load(QPointer<AiRunnersViewState> self);
    static QCoro::Task<QStringList> gatherProductIds();
    static QList<AiModelDto> filterSupported(const QList<AiModelDto>& models);
    // Product answers in product order, merged by model id.
    static QList<AiModelDto> mergeById(const QList<QList<AiModelDto>>& perProduct);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void unavailableCameraIdsChanged();
    void loadingChanged();
    void modelsChanged();

private:
    void setLoading(bool loading);

    QStringList unavailable_;
    bool loading_ = true;
    QList<AiModelDto> models_;
};

}  // namespace casoru
