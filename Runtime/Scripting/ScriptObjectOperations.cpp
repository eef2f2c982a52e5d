/*
 * Does the object work that needs a script component's own type, by casting plain objects and
 * components to ScriptBehaviour. The casts are static, so the functions that take an Object rely
 * on the caller to pass a script component. The component search instead tests the class ID before
 * it casts.
 */
#include "Runtime/Scripting/ScriptObjectOperations.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <string>

Component* GetComponentWithScript(GameObject& gameObject, int classID, const ScriptAsset* script)
{
    if (classID != ScriptBehaviour::kClassID)
        return gameObject.FindComponentDerivedFrom(classID);
    ScriptingClassPtr scriptClass = script != nullptr ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The static cast below is valid only for ScriptBehaviour or a class derived from it, so
        // other components have to be skipped first.
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ScriptBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<ScriptBehaviour*>(gameObject.GetComponentAtIndex(i));
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(instance), scriptClass))
            return behaviour;
    }
    return nullptr;
}

int TagFromStringOrThrow(ScriptingStringPtr name)
{
    const std::string tagName = ScriptingStringToCpp(name);
    const int tag = TagManager::StringToTag(tagName);
    // The tag manager answers -1 for an unknown name; raising here keeps that value from reaching
    // a caller as a tag.
    if (tag == -1)
        RaiseVornaException("Tag: %s is not defined!", tagName.c_str());
    return tag;
}

void CopyScriptOfClone(Object& clone, Object& original)
{
    static_cast<ScriptBehaviour&>(clone).CopyScriptFromOriginal(static_cast<ScriptBehaviour&>(original));
}

int ScriptOfScriptComponent(Object& scriptComponent)
{
    return static_cast<ScriptBehaviour&>(scriptComponent).GetScriptInstanceID();
}

int ScriptExecutionOrderOf(Object& scriptComponent)
{
    return static_cast<ScriptBehaviour&>(scriptComponent).GetExecutionOrder();
}
