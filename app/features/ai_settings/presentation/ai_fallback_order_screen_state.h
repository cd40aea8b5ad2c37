#pragma once
// The logic of AiFallbackOrderScreen.qml: the user's fallback chain being
// edited (reordered by dragging, hops removed or added from the user's
// computers, the providers shared with them and the managed AI), whether
// the managed AI is tried after the last hop, and the save. Nothing is
// written until save(); leaving the screen drops the edits.
//
// Two hops may look the same (a chain saved elsewhere can hold a provider
// twice), so each row's key ends with a number of its own, given when the
// hop enters the list, and a drag of one never moves the other.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/design_system/reorder_list_model.h"
#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class AiFallbackOrderScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool alwaysManaged READ alwaysManaged WRITE setAlwaysManaged NOTIFY changed)
    // One row per hop, in order; roles: key, position (1 for the first),
    // icon, title, subtitle.
    Q_PROPERTY(casoru::ReorderListModel* hops READ hopModel CONSTANT)
    // Loads at creation from QML; tests call load() themselves.
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    enum class AddKind { host, shared, managed };
    Q_ENUM(AddKind)

    // One row of the add sheet: what it shows and the hop it appends.
    struct AddOption {
        AddKind kind = AddKind::host;
        QString title;
        QString subtitle;
        AiChainHop hop;
    };

    explicit AiFallbackOrderScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    QString error() const { return error_; }
    bool alwaysManaged() const { return alwaysManaged_; }
    void setAlwaysManaged(bool on);
    ReorderListModel* hopModel() const { return model_; }
    // The chain as edited, in order.
    QList<AiChainHop> chainHops() const;

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

    // The options the add sheet offers now.
    QList<AddOption> addOptions() const;
    // The same for the view, kept for addOption: maps with kind ("host",
    // "shared", "managed"), icon, title and subtitle.
    Q_INVOKABLE QVariantList openAddSheet();
    // Appends the hop of the option at `index` of the last openAddSheet().
    Q_INVOKABLE void addOption(int index);
    Q_INVOKABLE void removeHop(int index);
    Q_INVOKABLE bool moveHop(int from, int to);

    Q_INVOKABLE void save();
    QCoro::Task<> saveNow();

    QString titleOf(const AiChainHop& hop) const;
    QString subtitleOf(const AiChainHop& hop) const;
    static QString iconOf(const QString& provider);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // A save went through: the view closes the screen.
    void closeRequested();

private:
    struct Entry {
        AiChainHop hop;
        int serial = 0;
    };
    static QCoro::Task<> doLoad(QPointer<AiFallbackOrderScreenState> self);
    static QCoro::Task<> doSave(QPointer<AiFallbackOrderScreenState> self);
    void append(AiChainHop hop);
    void publishRows();

    bool loading_ = true;
    bool saving_ = false;
    QString error_;
    bool alwaysManaged_ = true;
    QList<Entry> entries_;
    int nextSerial_ = 0;
    QList<AiHost> hosts_;
    QList<SharedProvider> shared_;
    QList<AddOption> offered_;
    bool autoLoad_ = false;
    ReorderListModel* model_;
};

}  // namespace casoru
