/*
 * Copies the enabled flag, weight and time of an Animation component's states to and from flat
 * records. Record i belongs to the state at index i, with no name or ID to check, so sender and
 * receiver need the same state order. Both directions stop at the shorter of the caller's count
 * and the component's state count, and an object of another class counts as having no states.
 */
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"

#include "Runtime/Animation/legacy/Animation.h"

#include <algorithm>
#include <cmath>

namespace
{
Animation* AnimationOf(Object& object)
{
    return object.GetClassID() == Animation::kClassID ? static_cast<Animation*>(&object) : nullptr;
}
}  // namespace

int AnimationStateNetworkProvider::GetStateCount(Object& object)
{
    Animation* animation = AnimationOf(object);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

void AnimationStateNetworkProvider::WriteStates(Object& object, AnimationStateSyncRecord* records, int count)
{
    Animation* animation = AnimationOf(object);
    if (animation == nullptr || records == nullptr)
        return;
    count = std::min(count, animation->GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation->GetStateAt(i);
        records[i].enabled = state->GetEnabled() ? 1 : 0;
        records[i].weight = state->GetWeight();
        // Narrows the state's double time to the record's float, so long running times lose
        // precision on the way.
        records[i].time = static_cast<float>(state->GetTime());
    }
}

void AnimationStateNetworkProvider::ReadStates(Object& object, const AnimationStateSyncRecord* records, int count)
{
    Animation* animation = AnimationOf(object);
    if (animation == nullptr || records == nullptr)
        return;
    count = std::min(count, animation->GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        const AnimationStateSyncRecord& record = records[i];
        // A peer's record is outside data: a non-finite number must not reach the blend.
        if (!std::isfinite(record.weight) || !std::isfinite(record.time))
            continue;
        AnimationState* state = animation->GetStateAt(i);
        state->SetEnabled(record.enabled != 0);
        // Sets the current weight alone; the target weight and the fade flags keep their values.
        state->SetWeightRaw(record.weight);
        state->SetTime(record.time);
    }
}
