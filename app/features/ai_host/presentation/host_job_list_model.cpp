/*
 * Keeps the rows in step with one job source by merging each snapshot into them rather than
 * resetting the model, so views can keep their delegates. Choosing a source drops the old
 * connection, subscribes to the new one and loads its present jobs; from then on each signal sends
 * a whole map through setJobs. The merge relies on the rows staying sorted by backend, which holds
 * as long as setJobs alone changes them.
 */
#include "app/features/ai_host/presentation/host_job_list_model.h"

#include <QPointer>

#include <utility>

#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_host/data/ai_host_service.h"

namespace casoru {

HostJobListModel::HostJobListModel(QObject* parent) : QAbstractListModel(parent) {}

int HostJobListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HostJobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const HostJobProgress& job = rows_[index.row()];
    switch (role) {
    case BackendRole: return job.backend;
    case StageRole: return job.stage;
    case Qt::DisplayRole:
    case LabelRole: return job.label;
    // An invalid QVariant reaches QML as undefined, which keeps a missing percentage apart from a
    // real 0.
    case PctRole: return job.pct ? QVariant(*job.pct) : QVariant();
    case FractionRole: {
        const std::optional<double> fraction = job.fraction();
        return fraction ? QVariant(*fraction) : QVariant();
    }
    case BytesLabelRole: return job.bytesLabel();
    case IsErrorRole: return job.isError();
    case IsRunningRole: return job.isRunning();
    case IsTerminalRole: return job.isTerminal();
    case UpdatedAtRole: return job.at;
    default: return {};
    }
}

QHash<int, QByteArray> HostJobListModel::roleNames() const
{
    return {{BackendRole, "backend"},       {StageRole, "stage"},
            {LabelRole, "label"},           {PctRole, "pct"},
            {FractionRole, "fraction"},     {BytesLabelRole, "bytesLabel"},
            {IsErrorRole, "isError"},       {IsRunningRole, "isRunning"},
            {IsTerminalRole, "isTerminal"}, {UpdatedAtRole, "updatedAt"}};
}

void HostJobListModel::letGo()
{
    if (source_)
        QObject::disconnect(source_);
    source_ = {};
}

void HostJobListModel::follow(AiHostProgressService* relay)
{
    // Done before connecting, so the former source can no longer overwrite the rows, and following
    // the same source twice does not handle each signal twice.
    letGo();
    if (!relay) {
        setJobs({});
        return;
    }
    QPointer<AiHostProgressService> from(relay);
    source_ = connect(relay, &AiHostProgressService::progressChanged, this, [this, from] {
        if (from)
            setJobs(from->progress());
    });
    // The signal tells only of later changes, so what the source holds already is loaded here.
    setJobs(relay->progress());
}

void HostJobListModel::followHost(AiHostService* host)
{
    letGo();
    if (!host) {
        setJobs({});
        return;
    }
    QPointer<AiHostService> from(host);
    source_ = connect(host, &AiHostService::jobProgressChanged, this, [this, from] {
        if (from)
            setJobs(from->jobProgress());
    });
    setJobs(host->jobProgress());
}

void HostJobListModel::setJobs(const QMap<QString, HostJobProgress>& jobs)
{
    const int before = int(rows_.size());
    // Runs backwards so that a removal shifts only rows already checked.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        if (jobs.contains(rows_[i].backend))
            continue;
        beginRemoveRows({}, i, i);
        rows_.removeAt(i);
        endRemoveRows();
    }
    // Both run in backend order (a QMap's), so one pass places every row.
    int row = 0;
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it, ++row) {
        HostJobProgress job = it.value();
        // The map's key names the row, whatever the record itself says.
        job.backend = it.key();
        // Every row left has its key in the map, so a mismatch means the key is new. With rows a,
        // c and a map of a, b, c: a matches at 0, b meets c at 1 and is inserted there, then c
        // matches at 2.
        if (row < rows_.size() && rows_[row].backend == job.backend) {
            // An unchanged record emits nothing, so its card is not refreshed needlessly.
            if (!(rows_[row] == job)) {
                rows_[row] = std::move(job);
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        rows_.insert(row, std::move(job));
        endInsertRows();
    }
    // One backend replaced by another leaves the size as it was, and countChanged stays silent.
    if (int(rows_.size()) != before)
        emit countChanged();
}

}  // namespace casoru
