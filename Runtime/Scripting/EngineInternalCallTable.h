#pragma once

#include <cstddef>

// The engine's managed calls: the classes with the number of calls each registers, in registration
// order, and the registered names ("VornaEngine.GameObject::SetActive") in the same order.
struct EngineInternalCallClass
{
    const char* name;
    int count;
};

extern const EngineInternalCallClass kEngineInternalCallClasses[];
extern const size_t kEngineInternalCallClassCount;
extern const char* const kEngineInternalCallNames[];
extern const size_t kEngineInternalCallNameCount;
