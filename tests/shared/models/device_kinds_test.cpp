// The device kinds' names and the readers of loose cover, detector and
// sensor state.
#include <gtest/gtest.h>

#include "app/shared/models/device_kinds.h"

using namespace casoru;

namespace {

TEST(DeviceKindNames, DerivedByFixedRules)
{
    EXPECT_EQ(restName(CoverKind::garageDoor), "GarageDoor");
    EXPECT_EQ(listKey(CoverKind::garageDoor), "garageDoors");
    EXPECT_EQ(nameKey(CoverKind::doorRail), "doorRailName");
    EXPECT_EQ(idParam(CoverKind::blind), "blindId");
    EXPECT_EQ(listKey(DetectorKind::smoke), "smokeDetectors");
    EXPECT_EQ(nameKey(DetectorKind::flame), "flameDetectorName");
    EXPECT_EQ(listKey(SensorKind::wallSwitch), "wallSwitchs");
    EXPECT_EQ(listKey(SensorKind::airQuality), "airQualitys");
    EXPECT_EQ(detectedKey(SensorKind::presenceSensor), "presenceSensorDetected");
    EXPECT_EQ(toString(CoverKind::garageDoor), "CoverKind.garageDoor");
    EXPECT_EQ(toString(DetectorKind::gas), "DetectorKind.gas");
    EXPECT_EQ(toString(SensorKind::livestockCollar), "SensorKind.livestockCollar");
    // The sensor table's order and its first and last names.
    EXPECT_EQ(restName(sensorKindAt(0)), "Hub");
    EXPECT_EQ(restName(sensorKindAt(18)), "MultiZoneIrrigation");
    EXPECT_EQ(restName(sensorKindAt(kSensorKindCount - 1)), "LivestockCollar");
    for (int i = 0; i < kSensorKindCount; ++i)
        EXPECT_EQ(valueName(sensorKindAt(i)), lowerFirst(restName(sensorKindAt(i))));
}

TEST(DeviceKindNames, RouteWords)
{
    EXPECT_EQ(coverKindFromArg("  Garage "), CoverKind::garageDoor);
    EXPECT_EQ(coverKindFromArg("GARAGEDOOR"), CoverKind::garageDoor);
    EXPECT_EQ(coverKindFromArg("doorrail"), CoverKind::doorRail);
    EXPECT_FALSE(coverKindFromArg("door rail"));
    EXPECT_FALSE(coverKindFromArg(""));
    EXPECT_EQ(detectorKindFromArg("FlameDetector"), DetectorKind::flame);
    EXPECT_EQ(detectorKindFromArg(" smoke"), DetectorKind::smoke);
    EXPECT_FALSE(detectorKindFromArg("co2"));
}

TEST(StateReaders, PositionAndState)
{
    struct Case {
        Json state;
        std::optional<int> position;
        const char* state_;
    };
    for (const Case& c :
         {Case{Json{{"position", "55.5"}}, 56, "stopped"}, Case{Json{{"Position", -3}}, 0, "closed"},
          Case{Json{{"position", 140}}, 100, "open"}, Case{Json{{"position", "half"}}, std::nullopt, "unknown"},
          Case{Json{{"position", "NaN"}}, std::nullopt, "unknown"}, Case{Json{{"lastPosition", 100}}, 100, "open"},
          Case{Json{{"position", 0}}, 0, "closed"}, Case{Json{{"position", -0.5}}, 0, "closed"},
          Case{Json{{"state", "  Opening "}, {"position", 0}}, 0, "opening"},
          Case{Json{{"state", "  "}, {"moving", true}, {"position", 40}}, 40, "moving"},
          Case{Json{{"LastMoving", "TRUE"}}, std::nullopt, "moving"}, Case{Json::object(), std::nullopt, "unknown"}}) {
        SCOPED_TRACE(c.state.dump());
        EXPECT_EQ(readPosition(c.state), c.position);
        EXPECT_EQ(readState(c.state), c.state_);
    }
}

TEST(StateReaders, TruthRuleIsStricterThanCoerceBool)
{
    EXPECT_FALSE(readAlarm(Json{{"alarm", 1}}));
    EXPECT_TRUE(readAlarm(Json{{"Alarm", "TRUE"}}));
    EXPECT_FALSE(readAlarm(Json{{"alarm", " true"}}));
    EXPECT_FALSE(readAlarm(Json{{"alarm", "on"}}));
    EXPECT_TRUE(readObstruction(Json{{"lastObstruction", true}}));
    EXPECT_FALSE(readRelay(Json{{"relay", nullptr}, {"Relay", false}}));
    EXPECT_TRUE(readRelay(Json{{"relay", nullptr}, {"Relay", true}}));
    EXPECT_TRUE(readDetected(Json{{"PresenceSensorDetected", true}}, SensorKind::presenceSensor));
    EXPECT_TRUE(readDetected(Json{{"present", "true"}}, SensorKind::dimmer));
    EXPECT_FALSE(readDetected(Json{{"hubDetected", true}}, SensorKind::dimmer));
}

TEST(StateReaders, CoverStateLabel)
{
    EXPECT_EQ(coverStateLabel("open"), "Open");
    EXPECT_EQ(coverStateLabel("closing"), "Closing");
    EXPECT_EQ(coverStateLabel("moving"), "Moving");
    EXPECT_EQ(coverStateLabel("Open"), "Unknown");
    EXPECT_EQ(coverStateLabel("jammed"), "Unknown");
}

}  // namespace
