/*
 * Registers Motion as a class derived from NamedObject, without a producer function, since it is
 * abstract.
 */
#include "Runtime/Animation/clip/Motion.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void Motion::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Motion::RegisterClass, nullptr, nullptr, nullptr);
}

void Motion::RegisterClass()
{
    RegisterClassAfterBase<Motion, NamedObject>(nullptr, true);
}
