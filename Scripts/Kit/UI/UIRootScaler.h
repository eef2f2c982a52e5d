#pragma once

// The top object of a kit hierarchy: decides how many design units the screen is high and scales its
// transform uniformly so that, seen through an orthographic camera of size 1, one design unit is one
// pixel of that height. Also the factor between screen pixels and design units, and broadcasts to every
// kit hierarchy. Main thread only.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"

#include <cstdint>

namespace Kiru
{
class UIRootScaler : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIRootScaler)
public:
    enum ScalingMode : int32_t
    {
        FollowScreen = 0,
        DesignSize = 1,
        DesignSizeOnMobiles = 2,
    };
    enum FitMode : int32_t
    {
        WholeDesign = 0,
        CoverScreen = 1,
        WidthLocked = 2,
        HeightLocked = 3,
    };

    int32_t scalingMode;
    int32_t designWidth;
    int32_t designHeight;
    int32_t minHeight;
    int32_t maxHeight;
    bool matchWidth;
    bool matchHeight;
    bool scaleByDpi;
    bool shrinkInPortrait;
    VornaEngine::Transform* m_Transform;

    // The enabled roots, in the order they were enabled.
    static dorvan::List<UIRootScaler*>* s_RootList;

    void Ctor();

    int32_t GetFitMode();
    // DesignSizeOnMobiles counts as DesignSize on every target this player runs on.
    int32_t GetActiveMode();
    int32_t GetEffectiveHeight();
    float GetPixelSizeFactor();
    float PixelSizeFactorFor(int32_t height);
    static float PixelSizeFactorOf(VornaEngine::GameObject* gameObject);
    static void Broadcast(dorvan::String* methodName);
    static void Broadcast(dorvan::String* methodName, dorvan::Object* argument);
    static dorvan::List<UIRootScaler*>* GetRootList();

    void Awake();
    void OnEnable();
    void OnDisable();
    void Start();
    void Update();
};
}  // namespace Kiru
