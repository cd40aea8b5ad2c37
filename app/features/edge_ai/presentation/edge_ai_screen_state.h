#pragma once
// The logic of EdgeAiScreen.qml, the entry to on-device AI: while the
// switch is off the screen explains it and offers to enable it; once on it
// shows the local AI home page and starts the local AI runtime, once per
// run of the application however often the screen opens.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class EdgeAiScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool enabling READ enabling NOTIFY enablingChanged)
public:
    explicit EdgeAiScreenState(QObject* parent = nullptr);

    bool enabled() const;
    bool enabling() const { return enabling_; }
    // The enable button.
    Q_INVOKABLE void enable();
    QCoro::Task<> enableNow();
    // Whether this run of the application started the runtime already.
    static bool runtimeStarted();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void enabledChanged();
    void enablingChanged();

private:
    void bootIfNeeded();
    bool enabling_ = false;
};

}  // namespace casoru
