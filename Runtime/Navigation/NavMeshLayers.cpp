/*
 * Fills, looks up and serializes the table of navigation layers, and enters the navigation classes
 * in the class registry. The index alone decides what a layer is: the reset and the serialized
 * field names both split the table at kBuiltinLayerCount, so these two must agree. The module's
 * record carries the function that registers the classes.
 */
#include "Runtime/Navigation/NavMeshLayers.h"

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/ManagerContext.h"

NavMeshLayers* GetNavMeshLayers()
{
    return GetManagerOfClass<NavMeshLayers>(kNavMeshLayers);
}

NavMeshLayers::NavMeshLayers(MemoryLabel label) : GlobalGameManager(label) {}

void NavMeshLayers::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NavMeshLayers::RegisterClass, nullptr, nullptr, nullptr);
}

void NavMeshLayers::RegisterClass()
{
    RegisterClassAfterBase<NavMeshLayers, GlobalGameManager>(&ProduceObjectOfClass<NavMeshLayers>, false);
}

// Built-in layers are overwritten whole, name included, while a user layer gets back cost 1 and
// both edit bits.
void NavMeshLayers::ResetToDefaults()
{
    static const NavMeshLayerData kBuiltin[kBuiltinLayerCount] = {
        {"Default", 1.0f, NavMeshLayerData::kEditCost},
        {"Not Walkable", 1.0f, 0},
        {"Jump", 2.0f, NavMeshLayerData::kEditCost},
    };
    for (int i = 0; i < kLayerCount; ++i)
    {
        if (i < kBuiltinLayerCount)
            m_Layers[i] = kBuiltin[i];
        else
        {
            // User layers keep their names.
            m_Layers[i].cost = 1.0f;
            m_Layers[i].editType = NavMeshLayerData::kEditName | NavMeshLayerData::kEditCost;
        }
    }
}

// The index is unsigned, so a negative number passed in wraps to a huge one and the single upper
// test catches it too.
float NavMeshLayers::GetLayerCost(uint32_t index) const
{
    if (index >= uint32_t(kLayerCount))
    {
        ReportError("Index out of bounds", __LINE__, GetInstanceID());
        return 0.0f;
    }
    return m_Layers[index].cost;
}

IMPLEMENT_OBJECT_TRANSFER(NavMeshLayers)

template<class TransferFunction>
void NavMeshLayers::TransferFields(TransferFunction& transfer)
{
    for (int i = 0; i < kLayerCount; ++i)
    {
        // User layers count from zero again: index 2 is "Built-in Layer 2", index 3 is "User Layer
        // 0" and index 31 is "User Layer 28". These names are part of the serialized layout.
        const std::string fieldName = i < kBuiltinLayerCount ? FormatToString("Built-in Layer %d", i)
                                                             : FormatToString("User Layer %d", i - kBuiltinLayerCount);
        transfer.Transfer(m_Layers[i], fieldName.c_str());
    }
}

void RegisterNavigationClasses()
{
    NavMeshLayers::AddToClassRegistry();
    NavMesh::AddToClassRegistry();
    NavMeshAgent::AddToClassRegistry();
    NavMeshSettings::AddToClassRegistry();
    OffMeshLink::AddToClassRegistry();
    NavMeshObstacle::AddToClassRegistry();
}

void NavigationModule::Register()
{
    RegisterModule({&RegisterNavigationClasses, nullptr});
}
