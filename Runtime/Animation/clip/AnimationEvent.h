#pragma once

#include "Runtime/Animation/clip/CurveRecords.h"

#include <cstdint>
#include <string>

class AnimationState;

// A script call stored in a clip at a clip-local time, with its arguments.
struct AnimationEvent
{
    float time = 0.0f;  // seconds
    std::string functionName;
    std::string data;  // the string argument
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;  // stored only
    // The legacy state dispatching the event, only while it does; not serialized.
    AnimationState* state = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// Time, two string lengths, the reference and three numbers.
template<> struct SerializeTraits<AnimationEvent> : RecordSerializeTraits<AnimationEvent, 32, true> {};
