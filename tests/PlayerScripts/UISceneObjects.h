#pragma once

// The UI objects of the player's scripting scene tests, for fixtures on either scene: the game objects
// of UIObjectTest, the managed wrapper of a native object and a font of boxes.

#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/support/BoxFont.h"
#include "tests/support/UIObjectTest.h"

template<class Scene>
class UISceneTest : public UIObjectTest<Scene>
{
protected:
    template<class Managed>
    static Managed* ManagedOf(Object* object)
    {
        return dorvan::Cast<Managed>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(object)));
    }

    // The box font of SetUpBoxFont.
    Font* NewBoxFont()
    {
        Font* font = this->template Produce<Font>();
        SetUpBoxFont(*font);
        return font;
    }
};
