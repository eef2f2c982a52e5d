/*
 * Hooks Pipeline into the class registry with a factory for its objects; its field transfer only
 * forwards to Component, having nothing to add.
 */
#include "Runtime/Particles/Pipeline.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void Pipeline::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Pipeline::RegisterClass, nullptr, nullptr, nullptr);
}

void Pipeline::RegisterClass()
{
    RegisterClassAfterBase<Pipeline, Component>(&ProduceObjectOfClass<Pipeline>, false);
}

IMPLEMENT_OBJECT_TRANSFER(Pipeline)

template<class TransferFunction>
void Pipeline::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
}
