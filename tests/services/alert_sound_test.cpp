// The alert sound is a clip made in memory and played on the root's output;
// an output that refuses it changes nothing for the caller.
#include <gtest/gtest.h>

#include <QtEndian>

#include "app/services/alert_sound.h"
#include "tests/support/fake_audio.h"

using namespace casoru;
using namespace casoru::testing;

TEST(AlertSound, PlaysItsShortWavClipFromMemoryEachTime)
{
    const QByteArray clip = AlertSound::clip();
    ASSERT_GT(clip.size(), 44);
    EXPECT_TRUE(clip.startsWith("RIFF"));
    EXPECT_EQ(clip.mid(8, 4), "WAVE");
    const quint32 rate = qFromLittleEndian<quint32>(clip.constData() + 24);
    const double seconds = double(clip.size() - 44) / (rate * 2);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.0);

    auto players = FakeAudioPlayers::install();
    AlertSound sound;
    sound.play();
    sound.play();
    ASSERT_EQ(players->all.size(), 1u);
    EXPECT_EQ(players->all[0]->memoryPlays, 2);
    EXPECT_EQ(players->all[0]->data, clip);
}

TEST(AlertSound, AnOutputThatRefusesItIsIgnored)
{
    auto players = FakeAudioPlayers::install();
    players->refuseMemory = true;
    AlertSound sound;
    sound.play();
    sound.play();
    ASSERT_EQ(players->all.size(), 1u);
    EXPECT_EQ(players->all[0]->memoryPlays, 2);
    EXPECT_FALSE(players->all[0]->playing);
}
