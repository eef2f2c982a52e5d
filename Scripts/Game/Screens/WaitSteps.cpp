/*
 * Two coroutines written as enumerator objects: each MoveNext does one step, and a true result
 * leaves in GetCurrent the object to wait on. WaitSteps yields one timed wait and then acts, while
 * LevelLoadSteps starts a load, yields the running operation and ends on the next call. The step
 * number carries the progress between calls, and since Reset does nothing, an object serves one
 * run only.
 */
#include "Scripts/Game/Screens/WaitSteps.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Screens/EntryScreen.h"

namespace FarmGame
{
// Leaves m_LevelName unset. MoveNext acts on whichever pointer is not null, so it relies on a new
// object starting zeroed, with m_Step at 0.
WaitSteps* WaitSteps::ThenSetActive(float seconds, VornaEngine::GameObject* target, bool active)
{
    auto* steps = dorvan::New<WaitSteps>();
    steps->m_Seconds = seconds;
    steps->m_Target = target;
    steps->m_Active = active;
    return steps;
}

WaitSteps* WaitSteps::ThenLoadLevel(float seconds, dorvan::String* levelName)
{
    auto* steps = dorvan::New<WaitSteps>();
    steps->m_Seconds = seconds;
    steps->m_LevelName = levelName;
    return steps;
}

bool WaitSteps::MoveNext()
{
    // With 2 seconds and a target to hide, the first call yields a 2-second wait and returns true;
    // the second hides the target and returns false.
    if (m_Step == 0)
    {
        m_Step = 1;
        m_Current = VornaEngine::WaitForSeconds::New(m_Seconds);
        return true;
    }
    if (m_Step == 1)
    {
        // The step moves on before the action, so a further call finds 2 and returns false without
        // repeating it.
        m_Step = 2;
        m_Current = nullptr;
        if (m_Target != nullptr)
            m_Target->SetActive(m_Active);
        if (m_LevelName != nullptr)
            VornaEngine::Application::LoadLevel(m_LevelName);
    }
    return false;
}

LevelLoadSteps* LevelLoadSteps::New(dorvan::String* levelName, EntryScreen* screen)
{
    auto* steps = dorvan::New<LevelLoadSteps>();
    steps->m_LevelName = levelName;
    steps->m_Screen = screen;
    return steps;
}

bool LevelLoadSteps::MoveNext()
{
    // The test and the increment go together, so only the first call starts a load.
    if (m_Step++ == 0)
    {
        m_Operation = VornaEngine::Application::LoadLevelAsync(m_LevelName);
        if (m_Screen != nullptr)
            m_Screen->loadOperation = m_Operation;
        // Without an operation there is nothing to wait on, and the coroutine ends at once.
        return m_Operation != nullptr;
    }
    // Drops only this object's reference; the screen keeps its own.
    m_Operation = nullptr;
    return false;
}

DORVAN_DEFINE_CLASS(WaitSteps, "", "WaitSteps", kGameAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("seconds", &WaitSteps::m_Seconds, dorvan::kFieldPrivate);
    c.Field("target", &WaitSteps::m_Target, dorvan::kFieldPrivate);
    c.Field("active", &WaitSteps::m_Active, dorvan::kFieldPrivate);
    c.Field("levelName", &WaitSteps::m_LevelName, dorvan::kFieldPrivate);
    c.Field("step", &WaitSteps::m_Step, dorvan::kFieldPrivate);
    c.Field("current", &WaitSteps::m_Current, dorvan::kFieldPrivate);
    c.Method<&WaitSteps::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&WaitSteps::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&WaitSteps::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(LevelLoadSteps, "", "LevelLoadSteps", kGameAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("levelName", &LevelLoadSteps::m_LevelName, dorvan::kFieldPrivate);
    c.Field("operation", &LevelLoadSteps::m_Operation, dorvan::kFieldPrivate);
    c.Field("step", &LevelLoadSteps::m_Step, dorvan::kFieldPrivate);
    c.Field("screen", &LevelLoadSteps::m_Screen, dorvan::kFieldPrivate);
    c.Method<&LevelLoadSteps::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&LevelLoadSteps::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&LevelLoadSteps::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace FarmGame
