#pragma once
// The logic of the model picker sheet and the inline model list: the
// catalog models of one task that fit this computer, in the picker's order,
// as a list model of ids, and the choice of one.
//
//   ModelListState { id: list; container: scope.container; task: "tts"; taskKey: "tts"
//                    inlineList: true; onChosen: (id, entry) => ... }
//   ListView { model: list; delegate: ModelRow { modelId: model.modelId; isActive: model.active } }
//
// It follows its container's catalog. After the view's first frame it reads
// this computer's total memory; an inline list also reads, at the same
// time, the installed flag of every catalog entry (all checks together) and
// the measured memory figures. Each answer that arrives while the view still
// exists reorders the list; a figure that cannot be read is left out.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/features/edge_ai/domain/model_picker_rules.h"

namespace casoru {

class LocalAiContainer;

class ModelListState : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY containerChanged)
    // The task's value name ("chat", "askImage").
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY settingsChanged)
    Q_PROPERTY(QString taskKey READ taskKey WRITE setTaskKey NOTIFY settingsChanged)
    // The sheet's current choice, marked in use; the inline list has none.
    Q_PROPERTY(QString currentId READ currentId WRITE setCurrentId NOTIFY settingsChanged)
    // Reads installed flags and measured figures (the inline list).
    Q_PROPERTY(bool inlineList READ inlineList WRITE setInlineList NOTIFY settingsChanged)
    Q_PROPERTY(Status status READ status NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY listChanged)
    // "Linux": the platform the listed models are for.
    Q_PROPERTY(QString platformLabel READ platformLabel CONSTANT)
public:
    enum class Status { Loading, Failed, Empty, Ready };
    Q_ENUM(Status)
    enum Role { ModelIdRole = Qt::UserRole + 1, ActiveRole, MeasuredMbRole };

    // How the inline list asks whether an entry is installed; the model
    // manager unless a test installed another for the current root.
    using InstalledCheck = std::function<QCoro::Task<bool>(ModelEntry)>;
    static void setInstalledCheck(InstalledCheck check);

    explicit ModelListState(QObject* parent = nullptr);
    ~ModelListState() override;

    void classBegin() override {}
    void componentComplete() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    QString task() const { return task_; }
    void setTask(const QString& task);
    QString taskKey() const { return taskKey_; }
    void setTaskKey(const QString& key);
    QString currentId() const { return currentId_; }
    void setCurrentId(const QString& id);
    bool inlineList() const { return inline_; }
    void setInlineList(bool on);
    Status status() const { return status_; }
    QString errorText() const { return errorText_; }
    QString platformLabel() const;

    // Stores the entry as the task's choice (and of the tasks it serves that
    // have none) and then announces it; false, with nothing announced, when
    // the entry is unknown or the store fails.
    Q_INVOKABLE bool choose(const QString& modelId);
    // Asks every listed model's install state again: after the picker sheet
    // closed, what it installed (or is still installing) shows here too.
    Q_INVOKABLE void refreshAll();

    const QList<PickerEntry>& rows() const { return rows_; }
    std::optional<qint64> totalMb() const { return totalMb_; }
    bool hasInstalledFlags() const { return installed_.has_value(); }
    bool hasMeasuredFigures() const { return measured_.has_value(); }
    int installedChecksStarted() const { return checksStarted_; }
    int installedChecksAnswered() const { return checksAnswered_; }

signals:
    void containerChanged();
    void settingsChanged();
    void listChanged();
    void chosen(const QString& modelId, const QVariant& entry);
    // The store refused the choice; the view stays as it is.
    void chooseFailed(const QString& message);

private:
    void begin();
    void startReads();
    void rebuild();
    std::optional<ModelTask> modelTask() const;

    QPointer<LocalAiContainer> container_;
    QString task_;
    QString taskKey_;
    QString currentId_;
    bool inline_ = false;
    bool complete_ = false;
    bool readsStarted_ = false;
    Status status_ = Status::Loading;
    QString errorText_;
    QList<PickerEntry> rows_;
    std::optional<qint64> totalMb_;
    std::optional<QHash<QString, bool>> installed_;
    std::optional<QHash<QString, qint64>> measured_;
    int checksStarted_ = 0;
    int checksAnswered_ = 0;
};

}  // namespace casoru
