#pragma once
// The logic of PhoneLinesScreen.qml: its own PhoneLinesController, made
// and loaded when the screen opens and disposed when it closes, the
// company flag that decides whether anything but a notice shows, and one
// row per line for the tiles (keyed by the line id, so a tile and its typed
// number stay while the list changes).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace casoru {

class PhoneLinesController;
class RowListModel;
struct PhoneLine;

class PhoneLinesScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool usingSimulated READ usingSimulated NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(QObject* lines READ linesModel CONSTANT)
public:
    explicit PhoneLinesScreenState(QObject* parent = nullptr);
    ~PhoneLinesScreenState() override;

    bool hasCompany() const;
    bool loading() const;
    bool usingSimulated() const;
    bool hasError() const;
    QString error() const;
    bool hasLines() const;
    QObject* linesModel() const;
    RowListModel* lines() const { return lines_; }
    PhoneLinesController* controller() const { return controller_.get(); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void dial(const QString& lineId, const QString& number);
    Q_INVOKABLE void answer(const QString& lineId);
    Q_INVOKABLE void hangup(const QString& lineId);

    // The row of one line as the tile reads it.
    static QVariantMap rowOf(const PhoneLine& line);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void rebuild();

    std::unique_ptr<PhoneLinesController> controller_;
    RowListModel* lines_;
};

}  // namespace casoru
