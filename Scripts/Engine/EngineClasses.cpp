#include "Scripts/Engine/EngineClasses.h"

#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
void RegisterEngineClasses()
{
    RegisterEngineMathClasses();
    RegisterSpriteClasses();
    dorvan::RegisterClasses({&Object::StaticClass, &Component::StaticClass, &Behaviour::StaticClass,
                             &ScriptBehaviour::StaticClass, &GameObject::StaticClass, &YieldInstruction::StaticClass,
                             &Coroutine::StaticClass, &WaitForSeconds::StaticClass, &WaitForFixedUpdate::StaticClass,
                             &WaitForEndOfFrame::StaticClass, &AsyncOperation::StaticClass});
}
}  // namespace VornaEngine
