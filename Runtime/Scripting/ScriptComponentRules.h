#pragma once

// The rules of script components that adding components applies (see Runtime/Player/AddComponent.h):
// script kinds, the one-per-game-object marking of a script type, the components a script requires,
// and binding a new script component to its script. Main thread.

#include "Runtime/Player/AddComponent.h"

class ScriptComponentRules final : public IScriptComponentRules
{
public:
    bool CheckScript(GameObject& gameObject, void* scriptClass, std::string& error) override;
    std::vector<void*> GetRequiredClasses(void* scriptClass) override;
    bool IsRequirementMet(GameObject& gameObject, void* requiredClass,
                          const std::vector<ComponentAddRequest>& pending) override;
    bool RequestForClass(void* requiredClass, ComponentAddRequest& request) override;
    bool BindScript(Component& component, void* scriptClass) override;
    void* FindScriptClassByName(const char* className) override;
};

ScriptComponentRules& GetScriptComponentRules();
