/*
 * Records a callback that enters EditorExtension below Object as a concrete class, with a factory
 * to make instances.
 */
#include "Runtime/Core/Objects/EditorExtension.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void EditorExtension::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &EditorExtension::RegisterClass, nullptr, nullptr, nullptr);
}

void EditorExtension::RegisterClass()
{
    RegisterClassAfterBase<EditorExtension, Object>(&ProduceObjectOfClass<EditorExtension>, false);
}
