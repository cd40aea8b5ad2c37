#pragma once
// The logic of ReportsScreen.qml: the energy use, socket actions, schedule
// runs and connection events of the user's plugs over a time range.
//
// A load asks for five lists strictly one after another (socket actions,
// given 15 s in all, renewal and repetition included; connection events;
// the plugs; energy samples and schedule runs of the range, of the chosen
// plug); it replaces all five only when every step succeeded, and keeps the
// previous lists with the error and "Retry" otherwise. Everything shown is
// derived from the loaded lists once per change of the lists, the socket
// choice or the range (the tabs and the view only choose rows), and each
// chart receives a new series only then.
//
//   ReportsScreenState { id: st }
//   Component.onCompleted: st.open(route.arguments)   // {"deviceId", "socketId"}
//   UsageSeriesChart { input: st.energySeries }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/misc/domain/report_records.h"
#include "app/features/misc/presentation/report_charts.h"

namespace casoru {

class LogTimeRange;
class RowListModel;

class ReportsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    // "Reports" and the selection's suffix.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{value, label}]: "All Sockets", every socket, the selection always.
    Q_PROPERTY(QVariantList socketItems READ socketItems NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // "actions" or "connections".
    Q_PROPERTY(QString view READ view WRITE setView NOTIFY changed)
    // 0 Charts, 1 Logs.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QObject* range READ rangeObject CONSTANT)
    Q_PROPERTY(casoru::ReportSeries* energySeries READ energySeries NOTIFY seriesChanged)
    Q_PROPERTY(casoru::ReportSeries* dailyBars READ dailyBars NOTIFY seriesChanged)
    Q_PROPERTY(casoru::ReportSeries* socketSlices READ socketSlices NOTIFY seriesChanged)
    Q_PROPERTY(casoru::ReportSeries* onOff READ onOff NOTIFY seriesChanged)
    // "ON: <n> • OFF: <n> • DISCONNECTIONS: <n>".
    Q_PROPERTY(QString countsText READ countsText NOTIFY changed)
    // {kind: "action", "connection" or "run", title, subtitle, good}: the
    // rows the tab and view show (at most 100 on the Charts tab).
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    using Json = reports::Json;
    static constexpr qint64 kSocketLogsLimitMs = 15'000;
    static constexpr int kChartRowsCap = 100;

    explicit ReportsScreenState(QObject* parent = nullptr);
    ~ReportsScreenState() override;

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    QString selection() const { return selection_.key(); }
    QString title() const { return title_; }
    QVariantList socketItems() const { return socketItems_; }
    int selectedIndex() const;
    QString view() const { return view_; }
    void setView(const QString& view);
    int tab() const { return tab_; }
    void setTab(int tab);
    LogTimeRange* range() const { return range_; }
    QObject* rangeObject() const;
    ReportSeries* energySeries() const { return energySeries_; }
    ReportSeries* dailyBars() const { return dailyBars_; }
    ReportSeries* socketSlices() const { return socketSlices_; }
    ReportSeries* onOff() const { return onOff_; }
    QString countsText() const { return countsText_; }
    RowListModel* rows() const { return rows_; }
    QObject* rowsObject() const;

    const QList<reports::ActionRecord>& socketLogs() const { return socketLogs_; }
    const QList<reports::EnergyLog>& energyLogs() const { return energyLogs_; }
    const QList<reports::Ext>& extensions() const { return extensions_; }
    const QList<reports::Gap>& gaps() const { return gaps_; }
    // How many times the filtered lists were derived (each change derives once).
    int derivations() const { return derivations_; }

    // First show: reads "deviceId" and "socketId" of the arguments map, then
    // loads; later calls do nothing.
    Q_INVOKABLE void open(const QVariant& arguments);
    // "Apply filters" and "Retry".
    Q_INVOKABLE void load();
    // A dropdown entry's value; empty chooses every socket.
    Q_INVOKABLE void select(const QString& value);

    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> loadNow();

signals:
    void changed();
    void seriesChanged();

private:
    enum Part { energyPart = 1, actionsPart = 2, connectionsPart = 4, labelsPart = 8, rowsPart = 16, allParts = 31 };
    struct Loaded;

    void readArguments(const QVariant& arguments);
    void derive(int parts);
    void replaceSeries(ReportSeries*& slot, ReportSeries* next);
    static QCoro::Task<> runLoad(QPointer<ReportsScreenState> self);

    bool opened_ = false;
    bool loading_ = true;
    bool running_ = false;
    bool pending_ = false;
    QString error_;
    reports::ReportSelection selection_;
    QString view_ = QStringLiteral("actions");
    int tab_ = 0;
    LogTimeRange* range_;
    RowListModel* rows_;

    QList<reports::ActionRecord> socketLogs_;
    QList<reports::ConnectionEvent> heartbeats_;
    QList<reports::EnergyLog> energyLogs_;
    QList<reports::ScheduleLog> scheduleLogs_;
    QList<reports::Ext> extensions_;

    QList<reports::ActionRecord> shownActions_;
    QList<reports::ConnectionEvent> shownConnections_;
    QList<reports::Gap> gaps_;
    QString title_;
    QVariantList socketItems_;
    QString countsText_;
    ReportSeries* energySeries_ = nullptr;
    ReportSeries* dailyBars_ = nullptr;
    ReportSeries* socketSlices_ = nullptr;
    ReportSeries* onOff_ = nullptr;
    int derivations_ = 0;
};

}  // namespace casoru
