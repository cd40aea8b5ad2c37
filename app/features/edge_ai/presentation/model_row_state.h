#pragma once
// The logic of ModelRow: one catalog model's card in a picker, with its
// marks, its figures and the actions of its install state, which it follows
// through its container's notifier for the id.
//
//   ModelRowState { id: row; container: scope.container; modelId: "sherpa-en-amy"
//                   isActive: false; measuredRuntimeMb: -1; onUseRequested: ... }
//
// After the view's first frame the row asks its notifier to refresh, so a
// model installed earlier shows as installed. Only http(s) addresses are
// ever opened from a row (licence pages, access advice).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/features/edge_ai/domain/install_status.h"
#include "app/features/edge_ai/presentation/model_row_view.h"
#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiContainer;

class ModelRowState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY changed)
    Q_PROPERTY(QString modelId READ modelId WRITE setModelId NOTIFY changed)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY changed)
    // Below 0: not measured.
    Q_PROPERTY(double measuredRuntimeMb READ measuredRuntimeMb WRITE setMeasuredRuntimeMb NOTIFY changed)

    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool remote READ remote NOTIFY changed)
    // {icon, text} per chip, in the row's order.
    Q_PROPERTY(QVariantList metaChips READ metaChips NOTIFY changed)
    // "notInstalled", "downloading", "installed" or "failed": which actions show.
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY changed)
    // 0..1.
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString useLabel READ useLabel NOTIFY changed)
    Q_PROPERTY(bool useEnabled READ useEnabled NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool hasLicense READ hasLicense NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool hasHint READ hasHint NOTIFY changed)
    // "license" or "tokenPermission".
    Q_PROPERTY(QString hintKind READ hintKind NOTIFY changed)
    Q_PROPERTY(QString hintTitle READ hintTitle NOTIFY changed)
    Q_PROPERTY(QString hintMessage READ hintMessage NOTIFY changed)
    Q_PROPERTY(QString hintUrl READ hintUrl NOTIFY changed)
    // "Open token settings" or "Request access".
    Q_PROPERTY(QString hintAction READ hintAction NOTIFY changed)
public:
    explicit ModelRowState(QObject* parent = nullptr);
    ~ModelRowState() override;

    void classBegin() override {}
    void componentComplete() override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    QString modelId() const { return modelId_; }
    void setModelId(const QString& id);
    bool isActive() const { return active_; }
    void setActive(bool active);
    double measuredRuntimeMb() const { return measured_ ? double(*measured_) : -1.0; }
    void setMeasuredRuntimeMb(double mb);

    QString name() const;
    QString description() const;
    bool remote() const;
    QVariantList metaChips() const { return view_.metaChips; }
    InstallStatus::Kind kind() const;
    QString phase() const { return view_.phase; }
    QString progressText() const { return view_.progressText; }
    bool progressIndeterminate() const { return view_.progressIndeterminate; }
    double progressValue() const { return view_.progressValue; }
    QString useLabel() const { return view_.useLabel; }
    bool useEnabled() const { return view_.useEnabled; }
    bool canDelete() const { return view_.canDelete; }
    bool hasLicense() const { return view_.hasLicense; }
    QString failureText() const { return view_.failureText; }
    bool hasHint() const { return view_.hint.has_value(); }
    QString hintKind() const;
    QString hintTitle() const { return view_.hint ? view_.hint->title : QString(); }
    QString hintMessage() const { return view_.hint ? view_.hint->message : QString(); }
    QString hintUrl() const { return view_.hint ? view_.hint->url : QString(); }
    QString hintAction() const { return view_.hintAction; }

    Q_INVOKABLE void download();
    Q_INVOKABLE void retry() { download(); }
    Q_INVOKABLE void use();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void openLicense();
    Q_INVOKABLE void openHint();

signals:
    void changed();
    void useRequested();

private:
    void follow();
    void refreshAfterFirstFrame();
    std::optional<ModelEntry> entry() const;
    // Describes the row anew and tells the view.
    void update();

    QPointer<LocalAiContainer> container_;
    QPointer<InstallStatusNotifier> notifier_;
    QString modelId_;
    bool active_ = false;
    std::optional<qint64> measured_;
    bool complete_ = false;
    bool refreshAsked_ = false;
    ModelRowView view_;
};

}  // namespace casoru
