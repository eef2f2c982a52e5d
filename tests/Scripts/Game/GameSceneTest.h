#pragma once

// The game suites' scene: the kit's scene (engine, runtime, audio on the offline mixer, preferences in
// a temporary container) with the game's assembly and its tags, and helpers that build the interface
// root with its popup the way the game scene has it.

#include "Runtime/Player/TagManager.h"
#include "Scripts/Game/GameLiterals.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <iterator>

namespace gametest
{
class GameSceneTest : public kittest::KitSceneTest
{
protected:
    std::vector<std::string> AssemblyNames() const override
    {
        return {"VornaEngine.dll", "", "Assembly-CSharp.dll", "Kiru.dll", "KitTest"};
    }
    void SetUp() override
    {
        kittest::KitSceneTest::SetUp();
        for (size_t i = 0; i < std::size(FarmGame::Literals::kGameTags); ++i)
            TagManager::RegisterDefaultTag(TagManager::kFirstUserTag + int(i), FarmGame::Literals::kGameTags[i]);
    }

    // A component of the managed class on a new game object (its awake hook runs now, its start in the
    // next frame).
    template<class T>
    T* AddTo(VornaEngine::GameObject* object)
    {
        if (manager->FindScriptAssetForClass(T::StaticClass()) == nullptr)
            CreateScriptAssetForClass(T::StaticClass());
        return Attach<T>(object);
    }

    void RunFrames(int count, double seconds = 0.02)
    {
        for (int i = 0; i < count; ++i)
            RunFrame(seconds);
    }

    // The number of captured log lines that hold the text.
    int Logged(const std::string& text) { return CountContaining(text); }
};
}  // namespace gametest
