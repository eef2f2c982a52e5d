#pragma once

// Joins two points of the navigation mesh that the baked polygons do not connect. A link names either a
// connection baked into a tile ("m_DtPolyRef") or keeps a runtime connection between its two end
// transforms, re-created after mesh changes and, when asked, whenever the ends move by the connection
// radius.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Navigation/Core/NavStatus.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

class Transform;

class OffMeshLink : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(OffMeshLink)

    explicit OffMeshLink(MemoryLabel label);
    ~OffMeshLink() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void UpdateRuntimeConnection();
    void CreateRuntimeConnection();
    void RemoveRuntimeConnection(bool unregister);
    bool HaveEndsMoved();
    void UpdatePerFrame();
    // The mesh dropped the connection: after a load or a carving change it is made again.
    void OnNavMeshChanged();
    void OnNavMeshCleared();

    dtPolyHandle GetRuntimeConnection() const { return m_RuntimeConnection; }
    int& ManagerIndexSlot() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    bool NeedsUpdate() const { return m_NeedsUpdate; }

    uint32_t m_NavMeshLayer = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    uint32_t m_DtPolyRef = 0;
    float m_CostOverride = -1.0f;
    bool m_BiDirectional = true;
    bool m_Activated = true;
    bool m_AutoUpdatePositions = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ListWithManager();

    int m_ManagerIndex = -1;
    dtPolyHandle m_RuntimeConnection = 0;
    bool m_NeedsUpdate = false;
};
