/*
 * Declares tweens for rotation and for two camera properties, each built on UITween, which
 * supplies the timing and calls OnUpdate with an eased factor. Each tween holds its two ends in
 * from and to, and a cached pointer to the component it drives. Start and end values can be
 * captured from the object's present state, and Begin is the static entry point that takes the
 * object, the duration and the target.
 */
#pragma once

// Tweens its object's local rotation between two sets of Euler angles (degrees), each angle
// interpolated on its own.

#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace Kiru
{
class TweenRotation : public UITween
{
    DORVAN_CLASS(TweenRotation)
public:
    using Vector3 = VornaEngine::Vector3;
    using Quaternion = VornaEngine::Quaternion;

    // Kept as angles, not as a quaternion, so 0 and 360 stay distinct ends although both convert
    // to the same rotation.
    Vector3 from;
    Vector3 to;
    VornaEngine::Transform* m_Transform;

    void Ctor() { UITween::Ctor(); }

    VornaEngine::Transform* GetCachedTransform();
    Quaternion GetValue();
    void SetValue(Quaternion value);
    void OnUpdate(float factor, bool isFinished) override;
    // The angles are read back from a quaternion, so a full turn is not preserved: a rotation set
    // from 360 degrees cannot be told from 0.
    void SetStartToCurrentValue() override { from = GetValue().eulerAngles(); }
    void SetEndToCurrentValue() override { to = GetValue().eulerAngles(); }
    void SetCurrentValueToStart() { SetValue(Quaternion::Euler(from)); }
    void SetCurrentValueToEnd() { SetValue(Quaternion::Euler(to)); }

    static TweenRotation* Begin(VornaEngine::GameObject* go, float duration, Quaternion rot);
};

// Tweens the orthographic size of its object's camera.
class TweenOrthographicSize : public UITween
{
    DORVAN_CLASS(TweenOrthographicSize)
public:
    float from;
    float to;
    VornaEngine::Camera* m_Camera;

    void Ctor();

    VornaEngine::Camera* GetCachedCamera();
    float GetValue();
    void SetValue(float value);
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }

    static TweenOrthographicSize* Begin(VornaEngine::GameObject* go, float duration, float to);
};

// Tweens the field of view of its object's camera.
class TweenFieldOfView : public UITween
{
    DORVAN_CLASS(TweenFieldOfView)
public:
    float from;
    float to;
    VornaEngine::Camera* m_Camera;

    void Ctor();

    VornaEngine::Camera* GetCachedCamera();
    float GetValue();
    void SetValue(float value);
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenFieldOfView* Begin(VornaEngine::GameObject* go, float duration, float to);
};
}  // namespace Kiru
