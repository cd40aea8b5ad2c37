// The forward sheet's rows: the search narrows them by name or e-mail in any
// letter case, ticks survive a change of the search and come back in the
// order they were made, and the title and button follow the counts.

#include "app/features/messages/presentation/forward_sheet_model.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using casoru::messages::ForwardSheetModel;

namespace {

QStringList titles(const ForwardSheetModel& m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.data(m.index(i, 0), ForwardSheetModel::TitleRole).toString();
    return out;
}

TEST(ForwardSheet, SearchNarrowsTheRowsWhileTicksSurviveAndKeepTheirOrder)
{
    ForwardSheetModel m;
    m.setConversations({QVariantMap{{"userId", "p1"}, {"displayName", "Mia Chen"}, {"email", "mia@casoru.test"}},
                        QVariantMap{{"userId", "p2"}, {"displayName", "  "}, {"email", "Leo@Casoru.test"}},
                        QVariantMap{{"userId", "p3"}, {"displayName", "Ana"}, {"email", ""}}});
    EXPECT_EQ(titles(m), (QStringList{"Mia Chen", "Leo@Casoru.test", "Ana"}));
    EXPECT_FALSE(m.canSend());
    EXPECT_EQ(m.sendLabel(), "Send");

    m.toggle("p3");
    m.setQuery("  LEO@ ");
    EXPECT_EQ(titles(m), QStringList{"Leo@Casoru.test"});
    m.toggle("p2");
    m.setQuery("nobody");
    EXPECT_EQ(m.rowCount(), 0);
    m.setQuery("");
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_TRUE(m.data(m.index(2, 0), ForwardSheetModel::CheckedRole).toBool());
    EXPECT_EQ(m.chosenUserIds(), (QStringList{"p3", "p2"}));
    EXPECT_EQ(m.sendLabel(), "Send to 2");
    m.toggle("p3");
    EXPECT_EQ(m.chosenUserIds(), QStringList{"p2"});

    EXPECT_EQ(m.title(), "Forward message");
    m.setMessageCount(3);
    EXPECT_EQ(m.title(), "Forward 3 messages");
}

}  // namespace
