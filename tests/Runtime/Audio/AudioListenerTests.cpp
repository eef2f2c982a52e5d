#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using AudioListenerTest = AudioTest;

// With two enabled listeners the one enabled last is the reference; disabling it makes the other one it.
TEST_F(AudioListenerTest, ListenerEnabledLastIsTheReference)
{
    AudioListener& first = Add<AudioListener>(MakeGameObject("first"));
    AudioListener& second = Add<AudioListener>(MakeGameObject("second"));
    EXPECT_EQ(manager->GetAudioListener(), &second);
    second.SetEnabled(false);
    EXPECT_EQ(manager->GetAudioListener(), &first);
    first.SetEnabled(false);
    EXPECT_EQ(manager->GetAudioListener(), nullptr);
    second.SetEnabled(true);
    EXPECT_EQ(manager->GetAudioListener(), &second);
}

// The listener's velocity is its movement since the last update over the frame's time: zero while it
// stands, large for one update after a teleport. Its orientation follows its rotation.
TEST_F(AudioListenerTest, UpdateGivesPositionVelocityAndOrientation)
{
    GameObject& gameObject = MakeGameObject("ear", Vector3f(1.0f, 2.0f, 3.0f));
    Add<AudioListener>(gameObject);
    Frame();
    audio::Vector3 position, velocity, forward, up;
    ASSERT_EQ(manager->GetSystem()->Get3DListenerAttributes(0, &position, &velocity, &forward, &up), audio::StatusCode::kOk);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);
    EXPECT_FLOAT_EQ(velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(forward.z, 1.0f);
    EXPECT_FLOAT_EQ(up.y, 1.0f);

    gameObject.GetTransform()->SetLocalPositionInternal(Vector3f(11.0f, 2.0f, 3.0f));
    // A quarter turn about y: forward becomes +x.
    gameObject.GetTransform()->SetLocalRotationInternal(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    Frame();
    ASSERT_EQ(manager->GetSystem()->Get3DListenerAttributes(0, &position, &velocity, &forward, &up), audio::StatusCode::kOk);
    EXPECT_NEAR(velocity.x, 10.0f * time->GetInverseDeltaTime(), 1e-2f);
    EXPECT_GT(velocity.x, 100.0f);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    Frame();
    ASSERT_EQ(manager->GetSystem()->Get3DListenerAttributes(0, &position, &velocity, &forward, &up), audio::StatusCode::kOk);
    EXPECT_FLOAT_EQ(velocity.x, 0.0f);
}
}
