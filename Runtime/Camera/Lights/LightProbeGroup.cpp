/*
 * Gives the class registry a callback that registers LightProbeGroup after its base Behaviour,
 * with a factory for its objects.
 */
#include "Runtime/Camera/Lights/LightProbeGroup.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void LightProbeGroup::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LightProbeGroup::RegisterClass, nullptr, nullptr, nullptr);
}

void LightProbeGroup::RegisterClass()
{
    RegisterClassAfterBase<LightProbeGroup, Behaviour>(&ProduceObjectOfClass<LightProbeGroup>, false);
}
