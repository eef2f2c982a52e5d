#pragma once

// A count the scene keeps, reached through the component's Instance.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class CounterHolder : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(CounterHolder)
public:
    static CounterHolder* Instance;
    int32_t count;

    void Awake() { Instance = this; }
    int32_t GetCount() { return count; }
    void SetCount(int32_t value) { count = value; }
};
}  // namespace FarmGame
