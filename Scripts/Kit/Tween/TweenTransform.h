#pragma once

// Tweens an audio source's volume (switching the source off while nearly silent), and a transform
// towards another transform's placement.

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace Kiru
{
class TweenVolume : public UITween
{
    DORVAN_CLASS(TweenVolume)
public:
    float from;
    float to;
    VornaEngine::AudioSource* m_Source;

    // Logged, with the tween as context, when its object has no audio source.
    static constexpr const char* kNoSourceError = "The volume tween needs an audio source on its object";

    void Ctor();

    VornaEngine::AudioSource* GetAudioSource();
    float GetValue();
    void SetValue(float value);
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }

    static TweenVolume* Begin(VornaEngine::GameObject* go, float duration, float targetVolume);
};

class TweenTransform : public UITween
{
    DORVAN_CLASS(TweenTransform)
public:
    using Vector3 = VornaEngine::Vector3;
    using Quaternion = VornaEngine::Quaternion;

    VornaEngine::Transform* from;
    VornaEngine::Transform* to;
    bool parentWhenFinished;
    VornaEngine::Transform* m_Transform;
    Vector3 m_StartPosition;
    Quaternion m_StartRotation;
    Vector3 m_StartScale;

    void Ctor() { UITween::Ctor(); }

    void OnUpdate(float factor, bool isFinished) override;

    static TweenTransform* Begin(VornaEngine::GameObject* go, float duration, VornaEngine::Transform* to);
    static TweenTransform* Begin(VornaEngine::GameObject* go, float duration, VornaEngine::Transform* from,
                                 VornaEngine::Transform* to);
};
}  // namespace Kiru
