#pragma once
// The job cards: one row per backend, in backend order, with what a card
// draws. It follows one source, this computer's own host jobs or the jobs a
// relay hears from the user's other computers; rows keep their place across
// updates, so a card's progress bar moves instead of being rebuilt.
//
//   auto* jobs = new HostJobListModel(this);
//   jobs->follow(relay);                      // or jobs->followHost(&AiHostService::instance())
//   // QML: Repeater { model: jobs; delegate: ... model.label, model.fraction, model.bytesLabel }

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include "app/features/ai_host/data/ai_host_status.h"

namespace casoru {

class AiHostProgressService;
class AiHostService;

class HostJobListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen's state hands its job list over")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        BackendRole = Qt::UserRole + 1,
        StageRole,
        LabelRole,
        PctRole,       // int, or undefined without a pct
        FractionRole,  // real 0.0 … 1.0, or undefined: an indeterminate bar
        BytesLabelRole,
        IsErrorRole,
        IsRunningRole,
        IsTerminalRole,
        UpdatedAtRole,
    };
    Q_ENUM(Role)

    explicit HostJobListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    const QList<HostJobProgress>& rows() const { return rows_; }

    // Follows one source from now on (the previous one is let go) and shows
    // what it holds now.
    void follow(AiHostProgressService* relay);
    void followHost(AiHostService* host);
    // Removes the rows whose backend is gone, changes those that stay,
    // inserts the new ones.
    void setJobs(const QMap<QString, HostJobProgress>& jobs);

signals:
    void countChanged();

private:
    void letGo();

    QList<HostJobProgress> rows_;
    QMetaObject::Connection source_;
};

}  // namespace casoru
