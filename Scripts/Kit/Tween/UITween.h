#pragma once

// The base of the kit's tweens: while enabled, a factor runs from 0 to 1 (or back) over a duration, is
// shaped by an easing method and a curve, and is handed to the subclass, which interpolates its own
// values onto its target. Finishing runs the onFinished entries and may send a message. Main thread only.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"

namespace Kiru
{
class UITween : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UITween)
public:
    enum EasingMethod : int32_t
    {
        Linear = 0,
        EaseIn = 1,
        EaseOut = 2,
        EaseInOut = 3,
        BounceIn = 4,
        BounceOut = 5,
    };
    enum PlayStyle : int32_t
    {
        Once = 0,
        Loop = 1,
        PingPong = 2,
    };

    int32_t easing;
    int32_t playStyle;
    VornaEngine::AnimationCurve* easeCurve;
    bool ignoreTimeScale;
    float delay;
    float duration;
    bool steeperCurves;
    int32_t group;
    EventDelegate::EntryList* onFinished;
    VornaEngine::GameObject* eventReceiver;
    dorvan::String* callWhenFinished;
    bool m_Started;
    float m_StartTime;
    float m_CachedDuration;
    float m_StepPerSecond;
    float m_Factor;
    EventDelegate::EntryList* m_FinishedCallbacks;

    // The tween whose finishing entries and message are running.
    static UITween* s_Current;

    void Ctor();

    float GetAmountPerDelta();
    float GetTweenFactor() { return m_Factor; }
    void SetTweenFactor(float value);
    Direction GetDirection() { return GetAmountPerDelta() < 0.0f ? Direction::Backward : Direction::Forward; }

    void Play(bool forward);
    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    [[deprecated("Use PlayForward() instead")]] void Play() { Play(true); }
    void ResetToBeginning();
    void Toggle();
    void Sample(float factor, bool isFinished);

    void SetOnFinished(EventDelegate::Callback* callback);
    void SetOnFinished(EventDelegate* entry);
    void AddOnFinished(EventDelegate::Callback* callback);
    void AddOnFinished(EventDelegate* entry);
    void RemoveOnFinished(EventDelegate* entry);

    virtual void Start();
    virtual void OnUpdate(float factor, bool isFinished) = 0;
    virtual void SetStartToCurrentValue() {}
    virtual void SetEndToCurrentValue() {}

    void Reset();
    void Update();
    void OnDisable();

    static float BounceLogic(float x);
    // The default ease curve: (0, 0) leaving with slope 1, (1, 1) arriving with slope 1.
    static VornaEngine::AnimationCurve* NewDefaultCurve();

    // The group-0 tween of class T on the object (added when there is none), reset to play forward once
    // over the duration.
    template<class T>
    static T* Begin(VornaEngine::GameObject* go, float duration)
    {
        T* comp = go->GetComponent<T>();
        if (VornaEngine::Object::IsAlive(comp) && comp->group != 0)
        {
            comp = nullptr;
            dorvan::Array<T*>* all = go->GetComponents<T>();
            for (int32_t i = 0; all != nullptr && i < static_cast<int32_t>(all->Length()); ++i)
                if (VornaEngine::Object::IsAlive(all->Data()[i]) && all->Data()[i]->group == 0)
                {
                    comp = all->Data()[i];
                    break;
                }
        }
        if (!VornaEngine::Object::IsAlive(comp))
            comp = go->AddComponent<T>();
        comp->ResetForBegin(duration);
        return comp;
    }

    void ResetForBegin(float newDuration);
};
}  // namespace Kiru
