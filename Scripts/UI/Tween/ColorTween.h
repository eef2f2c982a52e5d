/*
 * Splits a tween into three parts: a record that knows how to apply a progress value, a runner
 * that turns frame times into progress, and a driver that owns the current runner. Init has to
 * give the driver its host before StartTween, which otherwise only logs a warning. The driver and
 * runner are templates: the record type must offer HasTarget, Duration, IgnoresTimeScale and
 * ApplyProgress.
 */
#pragma once

// Time-based tweens on a host behaviour's coroutines: the driver starts one tween at a time, and its
// coroutine hands the progress (0 to 1) of each frame to the tween record, which applies the value.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/UI/UIAssembly.h"

namespace VornaEngine::UI
{
enum class ColorTweenChannels : int32_t
{
    All = 0,
    RgbOnly = 1,
    AlphaOnly = 2,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ColorTweenChannels)

namespace VornaEngine::UI
{
using ColorTweenEvent = SerializedEventOf<Color>;
using ColorChangedHandler = ColorTweenEvent::Action;

// A value type that the runner copies at the start, so later changes to the caller's record do not
// reach a running tween. The copies still share one target event, as only the pointer is copied.
struct ColorTweenInfo
{
    DORVAN_CLASS(ColorTweenInfo)
public:
    ColorTweenEvent* target;
    Color fromColor;
    Color toColor;
    ColorTweenChannels channels;
    float duration;
    bool unscaledTime;

    // Lerp from fromColor to toColor (progress clamped to 0..1), the channels not tweened kept from
    // fromColor, handed to the target; nothing without a target.
    void ApplyProgress(float progress);
    void SetChangedHandler(ColorChangedHandler* handler);
    bool HasTarget() const { return target != nullptr; }
    bool IgnoresTimeScale() const { return StoredBool(unscaledTime); }
    float Duration() const { return duration; }
};

// Supplies the name of the open generic definition: UIGenericDefinition appends a backtick and the
// arity, giving the same text that TweenDriver passes to Describe.
struct TweenDriverTag
{
    static constexpr const char* kName = "TweenDriver";
};
struct TweenRunnerTag
{
    static constexpr const char* kName = "TweenRunner";
};

void WarnTweenHostMissing();

// One started tween: applies the progress every frame until the duration passed, then 1.0 once more.
template<class T>
class TweenRunner : public dorvan::Object
{
public:
    // The static is local to a template instance, so each record type gets a managed class of its
    // own.
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<TweenRunner, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", "TweenRunner`1", kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<TweenRunner>& c)
    {
        c.GenericInstance(UIGenericDefinition<TweenRunnerTag, 1>::StaticClass(), {dorvan::ClassOf<T>()});
        c.Flags(dorvan::kTypeSealed);
        c.template Implements<dorvan::IEnumerator>();
        c.Field("m_Tween", &TweenRunner::m_Tween, dorvan::kFieldPrivate);
        c.Field("m_Elapsed", &TweenRunner::m_Elapsed, dorvan::kFieldPrivate);
        c.Field("m_Progress", &TweenRunner::m_Progress, dorvan::kFieldPrivate);
        c.Field("m_Step", &TweenRunner::m_Step, dorvan::kFieldPrivate);
        c.template Method<&TweenRunner::MoveNext>("MoveNext", dorvan::kMethodVirtual);
        c.template Method<&TweenRunner::GetCurrent>("get_Current", dorvan::kMethodVirtual);
        c.template Method<&TweenRunner::Reset>("Reset", dorvan::kMethodVirtual);
        c.template Method<&TweenRunner::Dispose>("Dispose", dorvan::kMethodVirtual);
    }

    T m_Tween;
    float m_Elapsed;
    float m_Progress;
    int32_t m_Step;  // 0 not started, 1 in the loop, 2 finished

    // Fills in only the tween: MoveNext relies on m_Step being 0 in a new runner.
    static TweenRunner* New(const T& tween)
    {
        auto* runner = dorvan::New<TweenRunner>();
        runner->m_Tween = tween;
        return runner;
    }

    // With a duration of 0.5 and frames of 0.25, the first call applies 0.5 and the second 1.0,
    // both returning true; the third applies 1.0 again and returns false. The first call already
    // adds a frame's time, so progress 0 is not applied unless that time is 0.
    bool MoveNext()
    {
        if (m_Step == 0)
        {
            if (!m_Tween.HasTarget())
            {
                m_Step = 2;
                return false;
            }
            m_Elapsed = 0.0f;
            m_Step = 1;
        }
        if (m_Step != 1)
            return false;
        // A duration of 0 or less skips this branch, so the division below never sees 0 and the
        // end value is applied on the first call.
        if (m_Elapsed < m_Tween.Duration())
        {
            m_Elapsed += m_Tween.IgnoresTimeScale() ? Time::GetUnscaledDeltaTime() : Time::GetDeltaTime();
            float progress = m_Elapsed / m_Tween.Duration();
            m_Progress = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
            m_Tween.ApplyProgress(m_Progress);
            return true;
        }
        m_Tween.ApplyProgress(1.0f);
        m_Step = 2;
        return false;
    }
    dorvan::Object* GetCurrent() { return nullptr; }
    [[noreturn]] void Reset() { dorvan::Raise<dorvan::NotSupportedException>("A tween cannot be reset."); }
    // Ends the runner without applying the end value: the next MoveNext returns false at once.
    void Dispose() { m_Step = 2; }
};

template<class T>
class TweenDriver : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<TweenDriver, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", "TweenDriver`1", kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<TweenDriver>& c)
    {
        c.GenericInstance(UIGenericDefinition<TweenDriverTag, 1>::StaticClass(), {dorvan::ClassOf<T>()});
        c.Field("host", &TweenDriver::m_Host, dorvan::kFieldFamily);
        c.Field("runningTween", &TweenDriver::m_Running, dorvan::kFieldPrivate);
    }

    ScriptBehaviour* m_Host;
    TweenRunner<T>* m_Running;

    static TweenDriver* New() { return dorvan::New<TweenDriver>(); }
    void Init(ScriptBehaviour* host) { m_Host = host; }

    // Stops the running tween where it is.
    void StopTween()
    {
        // A destroyed host cannot be called, so then only the reference is dropped.
        if (m_Running != nullptr && VornaEngine::Object::IsAlive(m_Host))
            m_Host->StopCoroutine(m_Running);
        m_Running = nullptr;
    }

    void StartTween(T tween)
    {
        if (!VornaEngine::Object::IsAlive(m_Host))
        {
            WarnTweenHostMissing();
            return;
        }
        // Comes before the inactive case below, so an older tween cannot go on and overwrite the
        // new value. The runner does not report its end to the driver, so m_Running may also be
        // one that has already finished.
        if (m_Running != nullptr)
        {
            m_Host->StopCoroutine(m_Running);
            m_Running = nullptr;
        }
        // On an inactive game object no coroutine is started: the listeners get the end value at
        // once, and m_Running stays null.
        if (!m_Host->GetGameObject()->GetActiveInHierarchy())
        {
            tween.ApplyProgress(1.0f);
            return;
        }
        m_Running = TweenRunner<T>::New(tween);
        m_Host->StartCoroutine(m_Running);
    }
};
}  // namespace VornaEngine::UI
