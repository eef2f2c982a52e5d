#include "Runtime/Scripting/ScriptBehaviourPropertyBinding.h"

#include "Runtime/Scripting/ScriptBehaviour.h"

#include <cstring>

namespace
{
ScriptBehaviourPropertyBinding* gBinding = nullptr;
}

void ScriptBehaviourPropertyBinding::Register()
{
    if (gBinding == nullptr)
        gBinding = new ScriptBehaviourPropertyBinding();
    AnimationBindings::RegisterBinding(ScriptBehaviour::kClassID, kBindingIndex, gBinding);
}

void ScriptBehaviourPropertyBinding::Unregister()
{
    if (AnimationBindings::GetBinding(kBindingIndex) == gBinding)
        AnimationBindings::UnregisterBinding(kBindingIndex);
    delete gBinding;
    gBinding = nullptr;
}

float ScriptBehaviourPropertyBinding::GetFloatValue(const BoundTarget& bound) const
{
    return static_cast<ScriptBehaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(const BoundTarget& bound, float value) const
{
    static_cast<ScriptBehaviour*>(bound.targetObject)->SetEnabled(value > 0.001f || value < -0.001f);
}

bool ScriptBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                     GenericBinding&) const
{
    return !isObjectReference && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}
