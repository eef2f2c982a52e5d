/*
 * Lets animation curves drive a behaviour's enabled flag as a float. The registration pair hands
 * one shared binding object for the ScriptBehaviour class to the animation bindings, and its read
 * and write calls cast the bound target to a behaviour unchecked.
 */
#include "Runtime/Scripting/ScriptBehaviourPropertyBinding.h"

#include "Runtime/Scripting/ScriptBehaviour.h"

#include <cstring>

namespace
{
ScriptBehaviourPropertyBinding* gBinding = nullptr;
}

void ScriptBehaviourPropertyBinding::Register()
{
    AnimationBindings::RegisterSingleBinding(ScriptBehaviour::kClassID, gBinding);
}

void ScriptBehaviourPropertyBinding::Unregister()
{
    AnimationBindings::UnregisterSingleBinding(gBinding);
}

float ScriptBehaviourPropertyBinding::GetFloatValue(const BoundTarget& bound) const
{
    return static_cast<ScriptBehaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(const BoundTarget& bound, float value) const
{
    // NaN fails both comparisons, so it disables the behaviour just as 0 does.
    static_cast<ScriptBehaviour*>(bound.targetObject)->SetEnabled(value > 0.001f || value < -0.001f);
}

bool ScriptBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                     GenericBinding&) const
{
    return !isObjectReference && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}
