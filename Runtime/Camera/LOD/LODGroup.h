#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <vector>

class Renderer;

// Up to eight levels of detail of one object, finest first: each level has a screen-relative height
// below which it is no longer drawn, and the renderers that draw it. An enabled group on an active game
// object has an entry in the LOD group manager and claims its renderers, whose scene nodes then carry
// the group's index and the levels that list them.
class LODGroup : public Component
{
public:
    VORNA_ENGINE_CLASS(LODGroup)
    static constexpr int kMaxLODLevels = 8;

    struct LODRenderer
    {
        PPtr<Renderer> renderer;
        static const char* GetTypeString() { return "LODRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct LOD
    {
        float screenRelativeHeight = 0.0f;
        std::vector<LODRenderer> renderers;
        static const char* GetTypeString() { return "LOD"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    explicit LODGroup(MemoryLabel label) : Component(label) {}
    ~LODGroup() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Enter or leave the manager and claim or release the renderers.
    void Register();
    void Unregister();
    // The mask of the levels that list the renderer (bit i for level i) and the group's manager index.
    void FindRenderer(const Renderer& renderer, int& groupIndex, uint32_t& mask) const;
    // Drops a renderer that is being destroyed from the claimed list (order not kept).
    void RemoveRendererFromList(Renderer& renderer);

    // -1 not registered, 0 registered while disabled, 1 and above its manager entry.
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }
    // Gives every claimed renderer's scene node this group's current index.
    void UpdateRendererNodeIndices();

    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    void SetLODs(const std::vector<LOD>& lods) { m_LODs = lods; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    Vector3f GetWorldReferencePoint() const;
    // m_Size times the largest absolute component of the transform's lossy scale.
    float GetWorldSize() const;

private:
    static void OnTransformChangedMessage(Object* receiver, int messageIndex, MessageData& data);

    Vector3f m_LocalReferencePoint{0.0f, 0.0f, 0.0f};
    float m_Size = 1.0f;
    float m_ScreenRelativeTransitionHeight = 0.0f;
    std::vector<LOD> m_LODs;
    bool m_Enabled = true;

    int m_ManagerIndex = -1;
    std::vector<int> m_ClaimedRenderers;
};
