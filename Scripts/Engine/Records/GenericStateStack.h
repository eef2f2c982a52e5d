#pragma once

// The stack on which the immediate-mode GUI keeps its nested states: the base library's stack with
// nothing of its own.

#include "Platform/Dorvan/CoreLibrary/Stack.h"

namespace VornaEngine
{
class GenericStateStack : public dorvan::Stack
{
    DORVAN_CLASS(GenericStateStack)
public:
    static GenericStateStack* New();
    void Ctor() { dorvan::Stack::Ctor(); }
};
}  // namespace VornaEngine
