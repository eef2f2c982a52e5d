/*
 * Registers the animation module by handing the module table two callbacks, one for its classes
 * and one that adds the two managed call tables of the legacy and animator parts.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/animator/AnimatorInternalCalls.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/AnimationBindings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

namespace
{
void RegisterAnimationManagedCalls()
{
    AddModuleInternalCalls(kAnimationInternalCalls);
    AddModuleInternalCalls(kAnimatorInternalCalls);
}
}  // namespace

void AnimationModule::Register()
{
    RegisterModule({&RegisterAnimationClasses, &RegisterAnimationManagedCalls});
}
