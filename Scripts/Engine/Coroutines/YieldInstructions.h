#pragma once

// What a coroutine may yield besides null and other objects: the engine recognises these classes by
// name and schedules the coroutine's next step by them.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class YieldInstruction : public dorvan::Object
{
    DORVAN_CLASS(YieldInstruction)
};

// The handle of a running coroutine: the engine's record in its one field. Only the collector releases
// the record, through the finaliser.
class Coroutine : public YieldInstruction
{
    DORVAN_CLASS(Coroutine)
public:
    void* m_Ptr;
    void Finalize();
};

// Resumes after the Update list of the first frame in which the seconds have passed.
class WaitForSeconds : public YieldInstruction
{
    DORVAN_CLASS(WaitForSeconds)
public:
    float m_Seconds;
    void Ctor(float seconds) { m_Seconds = seconds; }
    static WaitForSeconds* New(float seconds);
};

// Resumes at the end of the next fixed step.
class WaitForFixedUpdate : public YieldInstruction
{
    DORVAN_CLASS(WaitForFixedUpdate)
};

// Resumes at the end of the current frame.
class WaitForEndOfFrame : public YieldInstruction
{
    DORVAN_CLASS(WaitForEndOfFrame)
};

// Work that completes later; the engine's operation in its one field. Yielding one resumes the
// coroutine when it completes.
// Each managed object gives back one reference of the engine's operation when it is finalised; one made
// by a script constructor has none.
class AsyncOperation : public YieldInstruction
{
    DORVAN_CLASS(AsyncOperation)
public:
    void* m_Ptr;
    void InternalDestroy();
    void Finalize();
};
}  // namespace VornaEngine
