// The managed on-screen keyboard over the shell's keyboard on the player's frame: what scripts read while
// text is typed on the headless host, after Done and after Cancel.

#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace touchkeyboardplayer
{
namespace VE = VornaEngine;

using TouchScreenKeyboardPlayerTest = PlayerFrameTest;

TEST_F(TouchScreenKeyboardPlayerTest, ScriptsPollTheTextAndStatesOfTheirKeyboard)
{
    EXPECT_TRUE(VE::TouchScreenKeyboard::get_isSupported()) << "this player runs as the phone platform";

    VE::TouchScreenKeyboard* keyboard = VE::TouchScreenKeyboard::Open(dorvan::NewStringUtf8("Farm"));
    m_Host.RunUntilIdle();
    Frame();
    EXPECT_TRUE(keyboard->get_active());
    EXPECT_FALSE(keyboard->get_done());
    m_Host.TypeText("er Jo");
    Frame();
    EXPECT_EQ(dorvan::ToUtf8(keyboard->get_text()), "Farmer Jo");
    m_Host.KeyDown(SDLK_RETURN);
    Frame();
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_TRUE(keyboard->get_done());
    EXPECT_FALSE(keyboard->get_wasCanceled());
    EXPECT_EQ(dorvan::ToUtf8(keyboard->get_text()), "Farmer Jo");

    // A second keyboard: typing then cancelling gives back the text the edit started with.
    VE::TouchScreenKeyboard* second = VE::TouchScreenKeyboard::Open(
        dorvan::NewStringUtf8("Barn"), VE::TouchScreenKeyboardType::Default, false, false, false, false,
        dorvan::NewStringUtf8("name"));
    m_Host.RunUntilIdle();
    m_Host.TypeText("yard");
    Frame();
    EXPECT_EQ(dorvan::ToUtf8(second->get_text()), "Barnyard");
    m_Host.KeyDown(SDLK_ESCAPE);
    Frame();
    EXPECT_FALSE(second->get_active());
    EXPECT_TRUE(second->get_wasCanceled());
    EXPECT_TRUE(second->get_done()) << "a cancelled edit is over too";
    EXPECT_EQ(dorvan::ToUtf8(second->get_text()), "Barn");

    // Scripts close a keyboard themselves; a finalised one answers the engine's defaults.
    second->set_active(true);
    m_Host.RunUntilIdle();
    EXPECT_TRUE(second->get_active());
    second->set_active(false);
    m_Host.RunUntilIdle();
    EXPECT_FALSE(second->get_active());
    second->Finalize();
    EXPECT_EQ(dorvan::ToUtf8(second->get_text()), "");
    EXPECT_FALSE(second->get_active());
    EXPECT_FALSE(second->get_done());
}
}  // namespace touchkeyboardplayer
