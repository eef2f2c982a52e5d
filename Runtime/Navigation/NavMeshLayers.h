#pragma once

// The project's 32 navigation layers (areas): a name, a traversal cost and which of the two may be
// edited. Polygons and off-mesh connections of the baked mesh carry a layer index; agents copy the costs
// into their query filters. Layer 1 is the non-walkable layer. Global manager of slot 15.

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>

struct NavMeshLayerData
{
    enum EditType
    {
        kEditName = 1,
        kEditCost = 2
    };

    std::string name;
    float cost = 1.0f;
    int32_t editType = kEditName | kEditCost;

    static const char* GetTypeString() { return "NavMeshLayerData"; }
    // A field the layer does not let the user edit carries the meta flag 0x10.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name", (editType & kEditName) != 0 ? 0 : 0x10);
        transfer.Align();
        transfer.Transfer(cost, "cost", (editType & kEditCost) != 0 ? 0 : 0x10);
        transfer.Transfer(editType, "editType", 0x11);
    }
};

template<>
struct SerializeTraits<NavMeshLayerData> : RecordSerializeTraits<NavMeshLayerData, 12, false> {};

class NavMeshLayers : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(NavMeshLayers)
    static constexpr int kLayerCount = 32;
    static constexpr int kBuiltinLayerCount = 3;
    static constexpr int kNotWalkable = 1;

    explicit NavMeshLayers(MemoryLabel label);
    int GetClassID() const override { return kClassID; }
    // "Default" (cost 1), "Not Walkable" (1), "Jump" (2) with fixed names, then 29 unnamed user layers of
    // cost 1 whose names and costs may be edited.
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The cost of the layer; an index outside 0..31 is reported ("Index out of bounds") and gives 0.
    float GetLayerCost(uint32_t index) const;
    const NavMeshLayerData& GetLayer(int index) const { return m_Layers[index]; }
    NavMeshLayerData& GetLayer(int index) { return m_Layers[index]; }

private:
    NavMeshLayerData m_Layers[kLayerCount];
};

// The instance of slot 15, or null.
NavMeshLayers* GetNavMeshLayers();

// The navigation module's classes: the class hook of its record (NavigationModule::Register).
void RegisterNavigationClasses();
class NavigationModule
{
public:
    // Enters the module's record in the module table: its class registration (RegisterNavigationClasses)
    // and no managed calls of its own.
    static void Register();
};
