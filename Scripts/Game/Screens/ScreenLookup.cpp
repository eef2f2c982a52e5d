/*
 * Turns fixed names and paths into game objects for the screens, raising at once when a required
 * one is not found.
 */
#include "Scripts/Game/Screens/ScreenLookup.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameLiterals.h"

namespace FarmGame
{
VornaEngine::GameObject* FindUiRoot()
{
    return dorvan::NullCheck(VornaEngine::GameObject::Find(dorvan::NewStringUtf8(Literals::kUiRootName)));
}

VornaEngine::GameObject* FindChild(VornaEngine::GameObject* parent, const char* path)
{
    VornaEngine::Transform* found = dorvan::NullCheck(parent)->GetTransform()->Find(dorvan::NewStringUtf8(path));
    return dorvan::NullCheck(found)->GetGameObject();
}

// Only the part at the path is optional: a null parent still raises. IsAlive decides the result,
// so a transform that is not alive also gives null.
VornaEngine::GameObject* FindOptionalChild(VornaEngine::GameObject* parent, const std::string& path)
{
    VornaEngine::Transform* found = dorvan::NullCheck(parent)->GetTransform()->Find(dorvan::NewStringUtf8(path));
    return VornaEngine::Object::IsAlive(found) ? found->GetGameObject() : nullptr;
}

VornaEngine::GameObject* FindUnderUiRoot(const char* path)
{
    return FindChild(FindUiRoot(), path);
}
}  // namespace FarmGame
