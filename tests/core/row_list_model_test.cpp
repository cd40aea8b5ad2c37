// The list model screens hand their rows to: rows that keep their key stay
// in place and announce only the fields that changed; other lists replace
// the whole model.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/row_list_model.h"

namespace casoru {
namespace {

QVariantMap session(const QString& id, const QString& title, bool current = false)
{
    return {{"sessionId", id}, {"title", title}, {"current", current}};
}

TEST(RowListModel, RolesReadTheRowsFields)
{
    RowListModel model({"sessionId", "title", "current"}, "sessionId");
    model.setRows({session("s1", "Laptop", true), session("s2", "Phone")});
    ASSERT_EQ(model.rowCount(), 2);
    const QHash<int, QByteArray> roles = model.roleNames();
    const int title = roles.key("title");
    const int current = roles.key("current");
    EXPECT_EQ(model.data(model.index(1), title), "Phone");
    EXPECT_EQ(model.data(model.index(0), current), true);
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(2), title).isValid());
    EXPECT_EQ(model.get(1).value("sessionId"), "s2");
    EXPECT_TRUE(model.get(5).isEmpty());
}

TEST(RowListModel, SameKeysAnnounceOnlyTheChangedFields)
{
    RowListModel model({"sessionId", "title", "current"}, "sessionId");
    model.setRows({session("s1", "Laptop"), session("s2", "Phone")});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &RowListModel::countChanged);

    model.setRows({session("s1", "Laptop"), session("s2", "Phone", true)});
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(count.isEmpty());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{model.roleNames().key("current")});
    EXPECT_EQ(model.get(1).value("current"), true);

    // Another order, or another set of rows, is a new list.
    model.setRows({session("s2", "Phone", true), session("s1", "Laptop")});
    EXPECT_EQ(reset.size(), 1);
    EXPECT_TRUE(count.isEmpty());
    EXPECT_EQ(model.get(0).value("sessionId"), "s2");
    model.setRows({session("s2", "Phone", true)});
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(count.size(), 1);
    EXPECT_EQ(model.count(), 1);
}

}  // namespace
}  // namespace casoru
