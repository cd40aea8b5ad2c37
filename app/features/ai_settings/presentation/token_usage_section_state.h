#pragma once
// The logic of TokenUsageSection.qml: the tokens the user spent through
// their own provider keys, per provider, read once when the card is made.
// A failed read reads as no usage at all.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class TokenUsageSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
    // One row per provider, in answer order; roles: provider, line.
    Q_PROPERTY(casoru::RowListModel* items READ itemModel CONSTANT)
    // Loads at creation from QML; tests call loadNow() themselves.
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit TokenUsageSectionState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString subtitle() const;
    bool hasItems() const { return usage_ && !usage_->providers.isEmpty(); }
    RowListModel* itemModel() const { return model_; }

    QCoro::Task<> loadNow();

    // 999, 15.4K, 2.5M.
    static QString fmt(qint64 n);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<TokenUsageSectionState> self);

    bool loading_ = true;
    std::optional<AiByoUsage> usage_;
    bool autoLoad_ = false;
    RowListModel* model_;
};

}  // namespace casoru
