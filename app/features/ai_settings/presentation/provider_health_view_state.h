#pragma once
// The logic of ProviderHealthView.qml: which of the user's providers the
// backend has paused after repeated failures, when each resumes and how
// often it failed. While the view is shown it reads the health at once and
// every 30 s; hidden, it reads nothing. Until the first answer, and while
// every provider is healthy, there is no card.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class ClockTimer;

class ProviderHealthViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the view while it is on screen.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Loaded, with at least one provider cooling down.
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    // "<n> cooling down".
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    // One row per cooling-down provider, in answer order; roles: line
    // (label and resume time), fails ("3 fails", or empty).
    Q_PROPERTY(casoru::RowListModel* providers READ providerModel CONSTANT)
public:
    static constexpr qint64 kRefreshMs = 30000;

    explicit ProviderHealthViewState(QObject* parent = nullptr);

    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool loaded() const { return loaded_; }
    bool hasCard() const { return loaded_ && !health_.coolingDown().isEmpty(); }
    QString countText() const;
    RowListModel* providerModel() const { return model_; }

    QCoro::Task<> loadNow();

    // The name shown for a provider id ("Provider" for none).
    static QString label(const QString& provider);
    // "soon", "in 42s", "in 5m", "in 3h": how far `at` lies ahead of `now`.
    static QString relTime(const QDateTime& at, const QDateTime& now);

signals:
    void shownChanged();
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<ProviderHealthViewState> self);
    void refresh();
    void publishRows();

    bool shown_ = false;
    bool loaded_ = false;
    bool inFlight_ = false;
    AiProviderHealth health_;
    ClockTimer* timer_;
    RowListModel* model_;
};

}  // namespace casoru
