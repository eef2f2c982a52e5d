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

IMPLEMENT_OBJECT_TRANSFER(RectTransform)

// The rectangle itself is not serialized yet: the stored form is Transform's.
template<class TransferFunction>
void RectTransform::TransferFields(TransferFunction& transfer)
{
    Transform::TransferFields(transfer);
}
