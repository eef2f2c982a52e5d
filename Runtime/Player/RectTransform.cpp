#include "Runtime/Player/RectTransform.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void RectTransform::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RectTransform::RegisterClass, nullptr, nullptr, nullptr);
}

void RectTransform::RegisterClass()
{
    RegisterClassAfterBase<RectTransform, Transform>(&ProduceObjectOfClass<RectTransform>, false);
}
