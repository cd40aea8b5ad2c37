#pragma once
// Whether the settings hub shows its "Phone Lines" entry: only for a member
// of a company. The user's companies are asked for when the hub opens.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class PhoneLinesEntryState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit PhoneLinesEntryState(QObject* parent = nullptr);

    bool shown() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void shownChanged();
};

}  // namespace casoru
