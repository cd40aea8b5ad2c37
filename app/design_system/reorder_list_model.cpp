/*
 * moveRowTo() shifts the row first, and moved() follows only on success, so directly connected
 * slots see the new order.
 */
#include "app/design_system/reorder_list_model.h"

namespace casoru {

ReorderListModel::ReorderListModel(QStringList roles, QString key, QObject* parent)
    : RowListModel(std::move(roles), std::move(key), parent)
{}

bool ReorderListModel::move(int from, int to)
{
    if (!moveRowTo(from, to))
        return false;
    emit moved(from, to);
    return true;
}

}  // namespace casoru
