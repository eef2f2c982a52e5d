#pragma once

// The body of the kit's one-call coroutines: the first step yields the wait for the end of the frame, the second
// makes the call and ends. The step object keeps its progress in m_State (0 before the wait, 1 waiting, -1 done)
// and what it yields in m_Current, the fields its managed class declares.

#include "Scripts/Engine/Coroutines/YieldInstructions.h"

namespace Kiru
{
template<class Step, class Call>
bool AdvanceEndOfFrameStep(Step& step, Call&& call)
{
    if (step.m_State == 0)
    {
        step.m_State = 1;
        step.m_Current = dorvan::New<VornaEngine::WaitForEndOfFrame>();
        return true;
    }
    if (step.m_State == 1)
    {
        step.m_State = -1;
        step.m_Current = nullptr;
        call();
    }
    return false;
}
}  // namespace Kiru
