#pragma once
// The nine use cases of the local AI hub, in grid order, how many columns
// the grid takes for a width, and the router that opens a use case's page.
//
//   LocalAiUseCases { id: cases }
//   Repeater { model: cases.items; UseCaseCard { def: modelData; onTap: cases.open(modelData.task) } }
//
// Each use case opens in a page route of its own, around a fresh local AI
// container, so a page opened twice starts afresh. A use case whose page is
// not part of this build opens the shared use-case page, which offers the
// model choice for its task.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/local_ai/model_entry.h"

namespace casoru {

struct UseCaseDef {
    ModelTask task;
    QString title;
    QString subtitle;
    QString icon;   // a Material icon's name
    QString color;  // "#RRGGBB"
};

class LocalAiUseCases : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {task (value name), taskKey, title, subtitle, icon, color} per use case.
    Q_PROPERTY(QVariantList items READ items CONSTANT)
    Q_PROPERTY(int cellHeight READ cellHeight CONSTANT)
public:
    static constexpr int kCellHeight = 172;

    explicit LocalAiUseCases(QObject* parent = nullptr);

    static const QList<UseCaseDef>& all();
    // The screen that shows a task's page: the shared use-case page until
    // the task's own page is built.
    static QString screenFor(ModelTask task);
    QVariantList items() const;
    int cellHeight() const { return kCellHeight; }

    Q_INVOKABLE static int columnsFor(double width);
    // Pushes the page of the task named (value name) on the application's
    // navigator; answers at once.
    Q_INVOKABLE static bool open(const QString& task);
    Q_INVOKABLE static bool openSettings();
};

}  // namespace casoru
