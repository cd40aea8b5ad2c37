// The reorderable list model: a move is announced as a move (a view keeps
// the row's delegate), in both directions, and its owner hears of it; a
// move out of range or onto itself changes nothing; rows set again in the
// moved order change only their data.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/design_system/reorder_list_model.h"

using namespace casoru;

namespace {

QStringList reorderKeys(const ReorderListModel& m)
{
    QStringList out;
    for (const QVariantMap& row : m.rows())
        out << row.value("key").toString();
    return out;
}

TEST(ReorderListModel, AMoveIsAnnouncedAsAMoveAndReachesTheOwner)
{
    ReorderListModel m({"key", "position"}, "key");
    m.setRows({{{"key", "a"}, {"position", 1}}, {{"key", "b"}, {"position", 2}}, {{"key", "c"}, {"position", 3}}});
    QSignalSpy moved(&m, &ReorderListModel::moved);
    QSignalSpy rowsMoved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    struct Case {
        int from;
        int to;
        QStringList after;
    };
    for (const Case& c : {Case{0, 2, {"b", "c", "a"}}, Case{2, 0, {"a", "b", "c"}}, Case{1, 2, {"a", "c", "b"}}}) {
        ASSERT_TRUE(m.move(c.from, c.to));
        EXPECT_EQ(reorderKeys(m), c.after) << c.from << "->" << c.to;
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_EQ(moved.last().at(0).toInt(), c.from);
        EXPECT_EQ(moved.last().at(1).toInt(), c.to);
    }
    EXPECT_EQ(rowsMoved.count(), 3);
    EXPECT_EQ(reset.count(), 0);

    for (const auto& [from, to] : {std::pair{-1, 0}, std::pair{0, 3}, std::pair{3, 0}, std::pair{1, 1}})
        EXPECT_FALSE(m.move(from, to)) << from << "->" << to;
    EXPECT_EQ(moved.count(), 3);
    EXPECT_EQ(reorderKeys(m), (QStringList{"a", "c", "b"}));

    // The owner renumbers its rows in the moved order: data changes only.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    m.setRows({{{"key", "a"}, {"position", 1}}, {{"key", "c"}, {"position", 2}}, {{"key", "b"}, {"position", 3}}});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(m.data(m.index(1), Qt::UserRole + 2).toInt(), 2);
}

}  // namespace
