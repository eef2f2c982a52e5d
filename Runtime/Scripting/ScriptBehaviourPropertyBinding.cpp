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

float ScriptBehaviourPropertyBinding::GetFloatValue(Object& target) const
{
    return static_cast<ScriptBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(Object& target, float value) const
{
    static_cast<ScriptBehaviour&>(target).SetEnabled(value > 0.001f || value < -0.001f);
}

bool ScriptBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                     GenericBinding&) const
{
    return !isObjectReference && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}
