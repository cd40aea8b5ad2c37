// The device icon lookup, the device card's pill, border and sections, and
// the AI pulse's geometry and caption.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include "app/design_system/ai_pulse.h"
#include "app/design_system/device_icons.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

// Each row hands a raw device name to koIotIconAsset and compares the whole path, so a row pins
// both the cleaning of the name and the choice of asset. Case and outer spaces are dropped and
// underscores count as hyphens.
TEST(DeviceIcons, LookupTable)
{
    struct Case {
        const char* name;
        const char* asset;
    };
    // Some rows pin precedence: "door_lock" holds both words and must give the lock, while
    // "Main_Door" gives the door rail and "garagedoor" the garage. Others pin exact spelling:
    // "smokedetector" finds the smoke icon, but "icon_default_smoke_detector", split by an
    // underscore, falls through to the socket.
    const Case cases[] = {
        {" LAMP ", "lamp-table"},
        {"Light", "lamp-table"},
        {"icon_default_air_conditioner", "air-conditioner"},
        {"icon-default-fan", "socket"},  // the prefix only counts with underscores
        {"water_valve", "humidifier"},
        {"water valve", "socket"},  // spaces are not hyphens
        {"door_lock", "lock"},
        {"Main_Door", "doorrail"},
        {"parking-door", "doorrail"},
        {"energy_meter", "power"},
        {"solar-panel", "power"},
        {"game-console", "remote"},
        {"joystick", "remote"},
        {"microphone", "mic"},
        {"sensor", "temperature"},
        {"plantwateringsensor", "humidifier"},  // "sensor" only as the whole key
        {"robot-vacuum", "socket"},
        {"washing_machine", "socket"},
        {"GPS", "socket"},
        {"icon_default_smoke_detector", "socket"},
        {"smokedetector", "smoke"},
        {"tv", "radio"},
        {"IR", "remote"},
        {"multi_socket", "power-strip"},
        {"controller", "hub"},
        {"thermostat", "temperature"},
        {"garagedoor", "garage"},
        {"blinds", "blind"},
        {"assistant", "mic"},
        {"charger", "power"},
        {"icon_default", "socket"},
        {"default", "socket"},
        {"", "socket"},
    };
    for (const Case& c : cases) {
        // The name is streamed between quotes so that a failing row with outer spaces or an empty
        // name can still be told apart in the output.
        EXPECT_EQ(koIotIconAsset(QString::fromLatin1(c.name)), QStringLiteral("assets/icons/%1.svg").arg(c.asset))
            << '"' << c.name << '"';
    }
    // A null QString is a different state from the empty string in the last row; both must end at
    // the socket.
    EXPECT_EQ(koIotIconAsset(QString()), QStringLiteral("assets/icons/socket.svg"));
}

// Two things must hold for each listed asset: its file is in the program's resources, and its own
// name used as a device name leads back to it.
TEST(DeviceIcons, EveryAssetIsShipped)
{
    // The list is written out by hand, not read from the lookup, so an icon newly added to the
    // lookup is checked here once its name is added too.
    const char* assets[] = {
        "fan",      "lamp-table", "lamp-wall",    "lamp-pendant", "light-strip", "power-strip", "air-conditioner",
        "radiator", "kettle",     "coffee-maker", "toaster",      "blender",     "juicer",      "humidifier",
        "radio",    "lock",       "camera",       "temperature",  "flame",       "gas",         "smoke",
        "curtain",  "garage",     "window",       "doorrail",     "blind",       "mic",         "remote",
        "power",    "hub",        "switch",       "socket"};
    for (const char* a : assets) {
        // The ":/" prefix addresses the Qt resource system. The lookup returns its path without
        // that prefix, which is why the two strings are built separately.
        const QString path = QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(a));
        EXPECT_TRUE(QFile::exists(path)) << a;
        // More specific names must not be caught by shorter ones: "light-strip" has to stay itself
        // although "Light" alone gives "lamp-table", and "power-strip" must not end as "power".
        EXPECT_EQ(koIotIconAsset(QString::fromLatin1(a)), QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(a)));
    }
}

namespace {
// The three cards differ in what the pill and sections depend on: the first sets neither live nor
// a label, the second is live with actions and readings, and the third has a label but is not
// live. Their object names are the handles the test searches by.
const QByteArray kCards = R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    Row {
        x: 12; y: 12; spacing: 12
        KoDeviceCard {
            objectName: "offline"; width: 210
            iconAsset: CasoruDeviceIcons.asset("thermostat"); name: "Hall thermostat"; subtitle: "Sensor"
        }
        KoDeviceCard {
            objectName: "ir"; width: 210; live: true; statusLabel: "IR"
            iconAsset: CasoruDeviceIcons.asset("tv"); name: "Living room TV"; subtitle: "Infrared remote"
            actions: [{ icon: "assets/icons/ui/power.svg", label: "Power", action: function () {} },
                      { icon: "assets/icons/ui/more_vert.svg", label: "More", action: function () {} }]
            readings: [ Text { text: "21.5 °C"; color: Ko.text; font.pixelSize: 13 } ]
        }
        KoDeviceCard {
            objectName: "irOff"; width: 210; live: false; statusLabel: "IR"
            iconAsset: CasoruDeviceIcons.asset("remote"); name: "Projector"
        }
    }
}
)";
}  // namespace

TEST(KoDeviceCard, PillBorderAndSections)
{
    DesignFixture fixture;
    QmlHarness h;
    // Three cards of 210 with two gaps of 12, starting at x 12, end at 666, so the whole row fits
    // into the 690 wide page and the screenshots.
    QQuickItem* page = h.show(kCards, {690, 260});
    ASSERT_TRUE(page);
    // No look has been chosen at this point, so the expected colours rely on the fixture starting
    // in tidal light.
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    QQuickItem* off = QmlHarness::find(page, "offline");
    EXPECT_EQ(QmlHarness::find(off, "statusPill")->property("text").toString(), QStringLiteral("Offline"));
    EXPECT_EQ(off->property("accent").value<QColor>(), c.offline());
    // Colour channels are stored as integers, so the alpha is compared with a tolerance: 0.26
    // rounded to 8 bits is 66/255, about 0.2588, which still passes.
    EXPECT_NEAR(off->property("borderColor").value<QColor>().alphaF(), 0.26, 0.005);
    // Without actions and readings the two sections are hidden, not left out: the search must
    // still find the items for their visibility to be read.
    EXPECT_FALSE(QmlHarness::find(off, "actionDivider")->isVisible());
    EXPECT_FALSE(QmlHarness::find(off, "readings")->isVisible());

    QQuickItem* ir = QmlHarness::find(page, "ir");
    EXPECT_EQ(QmlHarness::find(ir, "statusPill")->property("text").toString(), QStringLiteral("IR"));
    // A given label replaces the default wording whether the card is live or not, so this card
    // reads "IR" and not "Offline".
    EXPECT_EQ(QmlHarness::find(QmlHarness::find(page, "irOff"), "statusPill")->property("text").toString(),
              QStringLiteral("IR"));
    EXPECT_EQ(ir->property("accent").value<QColor>(), c.primaryStrong());
    EXPECT_NEAR(ir->property("borderColor").value<QColor>().alphaF(), 0.42, 0.005);
    EXPECT_TRUE(QmlHarness::find(ir, "actionDivider")->isVisible());
    EXPECT_TRUE(QmlHarness::find(ir, "readings")->isVisible());
    // Action buttons are numbered from zero, so this is the second one, "More"; finding it shows
    // that the list was built past its first entry.
    EXPECT_TRUE(QmlHarness::find(ir, "deviceAction1"));
    h.saveScreenshot("device_cards_tidal_light");

    // The look changes while the page is open and nothing is reloaded, so the radius below passes
    // only if the existing card follows the new design.
    DesignFixture::use(CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::dark);
    QQuickItem* badge = QmlHarness::find(ir, "iconBadge");
    EXPECT_EQ(badge->property("radius").toReal(), 23);  // a circle
    h.saveScreenshot("device_cards_velocity_dark");
}

// The layout is computed from plain numbers without an item or a window. A server pulse of 96 has
// no sphere and one of 150 has, so the switch lies between them; a sender has none even at 200.
TEST(AiPulse, GeometryBySizeAndRole)
{
    const AiPulseLayout small = AiPulseLayout::compute(AiPulseRole::server, 96, 96, false, 0);
    EXPECT_FALSE(small.sphere);
    EXPECT_EQ(small.waveLines, 3);
    const AiPulseLayout big = AiPulseLayout::compute(AiPulseRole::server, 150, 150, false, 0);
    EXPECT_TRUE(big.sphere);
    EXPECT_EQ(big.waveLines, 4);
    // Both radii are in proportion to the side: 30 is a fifth of 150 and 45 is three tenths of it.
    EXPECT_DOUBLE_EQ(big.orbRadius, 30);
    EXPECT_DOUBLE_EQ(big.sphereRadius, 45);
    EXPECT_EQ(big.centre, QPointF(75, 75));
    const AiPulseLayout sender = AiPulseLayout::compute(AiPulseRole::sender, 200, 200, false, 0);
    EXPECT_FALSE(sender.sphere);
    EXPECT_EQ(sender.waveLines, 3);
    EXPECT_DOUBLE_EQ(sender.orbRadius, 44);
    EXPECT_DOUBLE_EQ(sender.waveWidth, 132);

    const AiPulseLayout captioned = AiPulseLayout::compute(AiPulseRole::server, 200, 200, true, 0);
    // A caption lifts the centre by 12, from 100 to 88, and starts 60 below that lifted centre, at
    // 148.
    EXPECT_DOUBLE_EQ(captioned.centre.y(), 100 - 12);
    EXPECT_DOUBLE_EQ(captioned.captionTop, 88 + 60);

    // The sides run from far too small to far too large, so the text sizes are seen to stay within
    // their limits at both ends instead of growing with the side.
    for (double side : {20.0, 96.0, 150.0, 400.0, 2000.0}) {
        const AiPulseLayout l = AiPulseLayout::compute(AiPulseRole::server, side, side, true, 0);
        EXPECT_GE(l.captionSize, 13);
        EXPECT_LE(l.captionSize, 30);
        EXPECT_GE(l.labelSize, 10);
        EXPECT_LE(l.labelSize, 16);
    }
    // The sphere: 90 points on the unit sphere, from the top to the bottom.
    const auto& pts = CasoruAiPulse::sphere();
    // This has to stop the test on a wrong size, because first() and last() below may not be
    // called on an empty list.
    ASSERT_EQ(pts.size(), 90);
    EXPECT_DOUBLE_EQ(pts.first().y, 1);
    EXPECT_DOUBLE_EQ(pts.last().y, -1);
    for (const AiPulsePoint& p : pts) {
        // The squared length is summed from rounded values, hence the small tolerance. The seed
        // range is half open: 0 is allowed, 1 is not.
        EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1, 1e-9);
        EXPECT_GE(p.seed, 0);
        EXPECT_LT(p.seed, 1);
    }
}

TEST(AiPulse, CaptionDotsStepOverTheLoopAndEngineLine)
{
    CasoruAiPulse pulse;
    pulse.setShowCaption(true);
    struct Case {
        double seconds;
        const char* line;
    };
    for (const Case& c :
         {Case{0, "AI is thinking."}, Case{1.99, "AI is thinking."}, Case{2.0, "AI is thinking.."},
          Case{3.9, "AI is thinking.."}, Case{4.0, "AI is thinking..."}, Case{5.99, "AI is thinking..."}}) {
        // The phase is a fraction of a six second loop and a dot is added every two seconds. 1.99
        // s is phase 0.3317 and still shows one dot; 2.0 s is one third and must already show two,
        // so rounding at the step may not lose a dot.
        pulse.setPhase(c.seconds / 6.0);
        EXPECT_EQ(pulse.captionLine(), QString::fromLatin1(c.line)) << c.seconds;
    }
    // The role picks the default wording. Phase 0.1 is 0.6 s into the loop, hence a single dot.
    pulse.setRoleName("sender");
    pulse.setPhase(0.1);
    EXPECT_EQ(pulse.captionLine(), QStringLiteral("Sending to AI."));
    // A caption that is set replaces the role's wording, but the dots are still appended to it.
    pulse.setCaption(QStringLiteral("Serving AI"));
    EXPECT_EQ(pulse.captionLine(), QStringLiteral("Serving AI."));
    EXPECT_EQ(pulse.engineLine(), QStringLiteral("\u2022  On-device AI  \u2022"));
    pulse.setEngineName("claude");
    EXPECT_EQ(pulse.engineLine(), QStringLiteral("\u2022  Claude AI  \u2022"));
}

TEST(AiPulse, DrawsNothingOutsideItsLayersWithoutABackdrop)
{
    CasoruAiPulse pulse;
    pulse.setRoleName("server");
    // A fixed phase makes the frame repeatable, which the pixel checks below need.
    pulse.setPhase(0.3);
    QImage img(150, 150, QImage::Format_ARGB32_Premultiplied);
    // Black is the neutral ground for added light: a pixel the pulse does not touch stays at
    // exactly zero.
    img.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read and the image is saved.
        QPainter p(&img);
        pulse.paintFrame(&p, QSizeF(150, 150));
    }
    // Additive light: the centre is bright, the corners stay black.
    EXPECT_GT(qGray(img.pixel(75, 75)), 200);
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
    img.save(casoru::testing::buildPath("/screenshots/ai_pulse_server_150.png"));

    pulse.setBackdrop(QColor("#0B1220"));
    pulse.setShowCaption(true);
    pulse.setRoleName("sender");
    pulse.setEngineName("claude");
    QImage card(300, 300, QImage::Format_ARGB32_Premultiplied);
    // White shows where the backdrop ends: its colour has a grey value of 17 against 255 for bare
    // white, so the limit of 80 tells them apart and leaves room for light drawn on top.
    card.fill(Qt::white);
    {
        QPainter p(&card);
        pulse.paintFrame(&p, QSizeF(300, 300));
    }
    EXPECT_LT(qGray(card.pixel(150, 2)), 80);          // the dark backdrop, inside its rounded corners
    EXPECT_EQ(card.pixel(0, 0), qRgb(255, 255, 255));  // outside them
    card.save(casoru::testing::buildPath("/screenshots/ai_pulse_sender_claude_300.png"));
}
