/*
 * Implements parameter writes, state queries and state jumps on an animator's runtime memory.
 * Setters share FindWritableParameter, which turns an id into a value constant or a result code;
 * the constant then gives the type and the slot in the typed value array. Queries go from layer to
 * state machine index, and from there to the constant data and the live memory of that machine.
 * GotoState does not change the state itself: it leaves a request for the layer and raises a flag
 * in the machine's memory.
 */
#include "Runtime/Animation/animator/Animator.h"

#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/StateMachine.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cmath>
#include <string>

namespace animatorparameters
{
const sorvik::StateMachineMemory* StateMachineMemoryOf(const sorvik::AvatarMemory* memory, uint32_t index)
{
    const sorvik::ControllerMemory* controller = memory != nullptr ? memory->m_ControllerMemory.Get() : nullptr;
    // Covers every index out of range, including 0xFFFFFFFF, so callers such as IsInTransition
    // need no test of their own for it. The result is null when there is no runtime.
    if (controller == nullptr || index >= controller->m_StateMachineCount)
        return nullptr;
    return controller->m_StateMachineMemory.Get()[index].Get();
}

void ReportAnimatorError(const char* message)
{
    ReportError(message, __LINE__);
}
}  // namespace animatorparameters

uint32_t Animator::StringToHash(const char* name)
{
    return name != nullptr ? AnimationBindings::HashText(name) : 0u;
}

void AnimatorParameterErrorReport(const Animator& animator, int code, const char* name)
{
    const std::string text = name != nullptr ? name : "";
    switch (code)
    {
        case Animator::kParameterDrivenByCurve:
            ReportWarning(("Parameter '" + text + "' is controlled by a curve.").c_str(), __LINE__, animator.GetInstanceID());
            break;
        case Animator::kParameterMissing:
            ReportWarning(("Parameter '" + text + "' does not exist.").c_str(), __LINE__, animator.GetInstanceID());
            break;
        case Animator::kParameterTypeMismatch:
            ReportWarning(("Parameter type '" + text + "' does not match.").c_str(), __LINE__, animator.GetInstanceID());
            break;
        // The remaining codes, among them kParameterNoRuntime and kParameterRecorderPlayback, are
        // dropped without a message.
        default:
            break;
    }
}

int Animator::SetInteger(uint32_t id, int32_t value)
{
    return SetIntegerParameter(id, value);
}

namespace animatorparameters
{
// Steps shared by the setters: the value's index in the controller's value constant, or a result code.
int FindWritableParameter(const Animator& animator, uint32_t id, const sorvik::ValueConstant*& found)
{
    const AnimatorEvaluationSet& e = animator.GetEvaluationSet();
    // Writes are refused during playback, and also while recording at a negative speed. This comes
    // first, so it is the code returned even when there is no runtime.
    if (animator.GetRecorderMode() == Animator::RecorderPlayback ||
        (animator.GetRecorderMode() == Animator::RecorderRecord && animator.GetSpeed() < 0.0f))
        return Animator::kParameterRecorderPlayback;
    if (e.avatarMemory == nullptr || e.avatarMemory->m_ControllerMemory.Get() == nullptr || e.controllerConstant == nullptr)
        return Animator::kParameterNoRuntime;
    const sorvik::ValueArrayConstant* values = e.controllerConstant->m_Values.Get();
    const int32_t index = values != nullptr ? sorvik::FindValueIndex(values, id) : -1;
    if (index < 0)
        return Animator::kParameterMissing;
    const sorvik::AnimationSet* set = e.animationSet != nullptr ? e.animationSet->m_AnimationSet : nullptr;
    // A parameter mapped to a curve gets its value from the animation. If the map holds 5 at the
    // parameter's index the write is refused; if it holds -1 it may go ahead. The count guards the
    // map against indices beyond its end.
    if (set != nullptr && set->m_ValueToCurveMap != nullptr && static_cast<uint32_t>(index) < set->m_ControllerValueCount &&
        set->m_ValueToCurveMap[index] != -1)
        return Animator::kParameterDrivenByCurve;
    // found is set only on this path, so callers may use it only after kParameterWritten. Here
    // that code means the write is allowed; nothing has been stored yet.
    found = &values->m_ValueArray[index];
    return Animator::kParameterWritten;
}
}  // namespace animatorparameters

int Animator::SetIntegerParameter(uint32_t id, int32_t value)
{
    const sorvik::ValueConstant* constant = nullptr;
    const int result = animatorparameters::FindWritableParameter(*this, id, constant);
    if (result != kParameterWritten)
        return result;
    // Types are not converted: an integer written to a float or bool parameter is refused.
    if (constant->m_Type != sorvik::kIntType)
        return kParameterTypeMismatch;
    sorvik::ValueArray* values = m_EvaluationSet.avatarMemory->m_ControllerMemory->m_Values.Get();
    // m_Index counts within the integer array and differs from the index among all values. A
    // parameter found at position 3 with m_Index 1 is stored in m_IntValues[1].
    if (values == nullptr || constant->m_Index >= values->m_IntValues.m_Count)
        return kParameterMissing;
    values->m_IntValues[constant->m_Index] = value;
    return kParameterWritten;
}

int Animator::SetBoolParameter(uint32_t id, bool value)
{
    const sorvik::ValueConstant* constant = nullptr;
    const int result = animatorparameters::FindWritableParameter(*this, id, constant);
    if (result != kParameterWritten)
        return result;
    // Triggers live in the bool array too, so one setter serves both types.
    if (constant->m_Type != sorvik::kBoolType && constant->m_Type != sorvik::kTriggerType)
        return kParameterTypeMismatch;
    sorvik::ValueArray* values = m_EvaluationSet.avatarMemory->m_ControllerMemory->m_Values.Get();
    if (values == nullptr || constant->m_Index >= values->m_BoolValues.m_Count)
        return kParameterMissing;
    values->m_BoolValues[constant->m_Index] = value;
    return kParameterWritten;
}

bool Animator::ValidateLayer(int layer)
{
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    if (e.avatarMemory == nullptr || e.avatarMemory->m_ControllerMemory.Get() == nullptr || e.controllerConstant == nullptr)
        return false;
    // Only a bad index is logged. A missing runtime above and a layer without a usable state
    // machine below return false quietly.
    if (layer < 0 || layer >= GetLayerCount())
    {
        animatorparameters::ReportAnimatorError("Invalid Layer Index");
        return false;
    }
    const sorvik::LayerConstant* constant = e.controllerConstant->m_LayerArray[layer].Get();
    // True guarantees a layer constant that is not null, which callers rely on. It does not
    // guarantee that the machine index lies within m_StateMachineArray, so they still have to
    // compare it with the count.
    return constant != nullptr && constant->m_StateMachineIndex != 0xFFFFFFFFu;
}

bool Animator::IsInTransition(int layer) const
{
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    if (e.controllerConstant == nullptr || layer < 0 || layer >= GetLayerCount())
        return false;
    const sorvik::LayerConstant* constant = e.controllerConstant->m_LayerArray[layer].Get();
    const sorvik::StateMachineMemory* memory =
        constant != nullptr ? animatorparameters::StateMachineMemoryOf(e.avatarMemory, constant->m_StateMachineIndex) : nullptr;
    return memory != nullptr && memory->m_InTransition;
}

bool Animator::IsInMatchTargetState() const
{
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    // Only layer 0 is looked at, so an animator without layers cannot match.
    if (e.controllerConstant == nullptr || GetLayerCount() == 0)
        return false;
    const sorvik::LayerConstant* layer = e.controllerConstant->m_LayerArray[0].Get();
    if (layer == nullptr || layer->m_StateMachineIndex >= e.controllerConstant->m_StateMachineArray.m_Count)
        return false;
    const sorvik::StateMachineConstant* machine = e.controllerConstant->m_StateMachineArray[layer->m_StateMachineIndex].Get();
    const sorvik::StateMachineMemory* memory = animatorparameters::StateMachineMemoryOf(e.avatarMemory, layer->m_StateMachineIndex);
    if (machine == nullptr || memory == nullptr || memory->m_CurrentStateIndex >= machine->m_StateConstantArray.m_Count)
        return false;
    const sorvik::StateConstant* state = machine->m_StateConstantArray[memory->m_CurrentStateIndex].Get();
    // m_MatchState may hold the hash of either the short name or the full path. The casts bring
    // the unsigned hashes to its signed type.
    return state != nullptr && (static_cast<int32_t>(state->m_NameID) == m_MatchState ||
                                static_cast<int32_t>(state->m_PathID) == m_MatchState);
}

bool Animator::GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info)
{
    if (!ValidateLayer(layer))
        return false;
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    const uint32_t machineIndex = e.controllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    if (machineIndex >= e.controllerConstant->m_StateMachineArray.m_Count)
        return false;
    const sorvik::StateMachineConstant* machine = e.controllerConstant->m_StateMachineArray[machineIndex].Get();
    const sorvik::StateMachineMemory* memory = animatorparameters::StateMachineMemoryOf(e.avatarMemory, machineIndex);
    if (machine == nullptr || memory == nullptr)
        return false;
    // A next state exists only during a transition; outside one, the next index in memory is not
    // used.
    if (!current && !memory->m_InTransition)
        return false;
    const uint32_t stateIndex = current ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
    if (stateIndex >= machine->m_StateConstantArray.m_Count)
        return false;
    const sorvik::StateConstant* state = machine->m_StateConstantArray[stateIndex].Get();
    if (state == nullptr)
        return false;
    // info is written only from here on. A caller that ignores a false result keeps the values it
    // put there.
    info.nameHash = static_cast<int32_t>(state->m_NameID);
    info.pathHash = static_cast<int32_t>(state->m_PathID);
    // The time comes from the previous-time fields of the machine's memory, so it is the time
    // stored there and is not advanced by this call.
    info.normalizedTime = current ? memory->m_CurrentStatePreviousTime : memory->m_NextStatePreviousTime;
    info.length = current ? memory->m_CurrentStateDuration : memory->m_NextStateDuration;
    info.tagHash = static_cast<int32_t>(state->m_TagID);
    info.loop = state->m_Loop ? 1 : 0;
    return true;
}

void Animator::GotoState(int layer, uint32_t stateHash, float normalizedTime, float transitionDuration, float transitionTime)
{
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    if (e.avatarMemory == nullptr || e.avatarMemory->m_ControllerMemory.Get() == nullptr || e.controllerConstant == nullptr ||
        e.avatarInput == nullptr)
        return;
    const sorvik::ControllerConstant& controller = *e.controllerConstant;
    // Layer -1 asks for a search. Hash 0 names no state to search for and selects layer 0.
    if (layer == -1)
    {
        if (stateHash == 0)
            layer = 0;
        else
        {
            // The first layer whose machine contains the state wins. Layers with a nonzero motion
            // set index are passed over, since a jump on them is refused further down.
            for (int i = 0; i < GetLayerCount() && layer == -1; ++i)
            {
                const sorvik::LayerConstant* constant = controller.m_LayerArray[i].Get();
                if (constant == nullptr || constant->m_StateMachineMotionSetIndex != 0 ||
                    constant->m_StateMachineIndex >= controller.m_StateMachineArray.m_Count)
                    continue;
                const sorvik::StateMachineConstant* machine = controller.m_StateMachineArray[constant->m_StateMachineIndex].Get();
                if (machine != nullptr && sorvik::StateMachineFindStateIndex(*machine, stateHash) != -1)
                    layer = i;
            }
            // The layer stays at -1 in this case, so ValidateLayer below ends the call and logs
            // its own message as well.
            if (layer == -1)
                animatorparameters::ReportAnimatorError("Animator.GotoState: State could not be found");
        }
    }
    if (!ValidateLayer(layer))
        return;
    const sorvik::LayerConstant& constant = *controller.m_LayerArray[layer];
    if (constant.m_StateMachineIndex == 0xFFFFFFFFu)
        return;
    if (constant.m_StateMachineIndex >= controller.m_StateMachineArray.m_Count)
    {
        animatorparameters::ReportAnimatorError("Animator.GotoState: Cannot find statemachine");
        return;
    }
    if (constant.m_StateMachineMotionSetIndex != 0)
    {
        animatorparameters::ReportAnimatorError("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    // Negative infinity means go there unless already there. If the current state matches the hash
    // by name or path, the call leaves it running; otherwise the target starts at time 0. Any
    // other value is passed on unchanged.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        AnimatorStateInfo info{};
        if (GetAnimatorStateInfo(layer, true, info) &&
            (static_cast<uint32_t>(info.nameHash) == stateHash || static_cast<uint32_t>(info.pathHash) == stateHash))
            return;
        normalizedTime = 0.0f;
    }
    sorvik::StateMachineMemory* memory =
        const_cast<sorvik::StateMachineMemory*>(animatorparameters::StateMachineMemoryOf(e.avatarMemory, constant.m_StateMachineIndex));
    // Both targets are checked before either is written, so the flag is never raised without a
    // request to go with it.
    if (memory == nullptr || e.avatarInput->m_LayerRequests == nullptr)
        return;
    // The flag is kept per state machine, the request per layer. With an explicit layer the hash
    // has not been looked up by this method, so the request may name a state the machine does not
    // have.
    memory->m_ActiveGotoState = true;
    // Each layer has one slot: a second call before the request is consumed overwrites the first.
    sorvik::StateMachineGotoRequest& request = e.avatarInput->m_LayerRequests[layer];
    request.m_StateID = stateHash;
    request.m_NormalizedTime = normalizedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
}
