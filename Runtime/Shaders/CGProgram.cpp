/*
 * Registers CGProgram as a class based on TextAsset, giving the registry the function that
 * produces its objects.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void CGProgram::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CGProgram::RegisterClass, nullptr, nullptr, nullptr);
}

void CGProgram::RegisterClass()
{
    RegisterClassAfterBase<CGProgram, TextAsset>(&ProduceObjectOfClass<CGProgram>, false);
}
