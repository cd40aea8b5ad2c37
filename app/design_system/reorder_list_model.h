#pragma once
// A list model whose rows the user reorders by dragging (Qt Quick has no
// reorderable list of its own). The owner builds the rows as for
// RowListModel and keeps its own records in the same order by following
// moved(); a delegate puts a CasoruDragHandle on each row, which calls
// move() while the row is dragged, so the row travels under the pointer
// and its delegate (with the pointer's grab) survives every step.
//
//   ReorderListModel hops({"key", "title"}, "key");
//   connect(&hops, &ReorderListModel::moved, this, [this](int from, int to) { hops_.move(from, to); });
//
//   ListView { model: state.hops
//       delegate: Item { required property int index
//                        CasoruDragHandle { list: ListView.view; index: parent.index } } }
//
// Keys must be unique: two rows that look the same need a suffix of their
// own, or a move of one would be read as a move of the other.

#include <QtQml/qqmlregistration.h>

#include "app/core/row_list_model.h"

namespace casoru {

class ReorderListModel : public RowListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    ReorderListModel(QStringList roles, QString key = {}, QObject* parent = nullptr);

    // Moves the row at `from` to position `to` (positions before the move).
    // Answers whether anything moved; out of range or equal does nothing.
    Q_INVOKABLE bool move(int from, int to);

signals:
    // After a row moved, for the owner to move its own record alike.
    void moved(int from, int to);
};

}  // namespace casoru
