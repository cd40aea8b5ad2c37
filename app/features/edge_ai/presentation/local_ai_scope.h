#pragma once
// The item a local AI page (and the model picker sheet) wraps itself in: it
// makes a fresh LocalAiContainer when it is made, its children read it as
// `container` (or through LocalAiScope::of from C++), and it ends the
// container with its notifiers when the page goes.
//
//   LocalAiScope { id: scope; ModelList { container: scope.container } }

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class LocalAiContainer;

class LocalAiScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::LocalAiContainer* container READ container CONSTANT)
public:
    explicit LocalAiScope(QQuickItem* parent = nullptr);
    ~LocalAiScope() override;

    LocalAiContainer* container() const { return container_; }
    // The container of the nearest scope around item, or none.
    static LocalAiContainer* of(const QQuickItem* item);

private:
    LocalAiContainer* container_;
};

}  // namespace casoru
