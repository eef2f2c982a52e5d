#include "Runtime/Player/ManagerPlaceholders.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/LevelGameManager.h"

namespace
{
template<int ID, class Base>
class PlaceholderManager : public Base
{
public:
    static constexpr int kClassID = ID;
    static const char* GetClassStringStatic() { return FindEngineClassDescription(ID)->name; }

    explicit PlaceholderManager(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }
};

// Enters each class that is not registered yet; true when any was.
template<class Base, int... IDs>
bool EnterMissing()
{
    bool entered = false;
    auto enter = [&entered](int classID, const char* name, int size, ObjectFactoryFunction factory) {
        if (GetClassInfo(classID) != nullptr)
            return;
        RegisterEngineClass(classID, Base::kClassID, name, size, factory, false);
        entered = true;
    };
    (enter(IDs, PlaceholderManager<IDs, Base>::GetClassStringStatic(),
           static_cast<int>(sizeof(PlaceholderManager<IDs, Base>)), &ProduceObjectOfClass<PlaceholderManager<IDs, Base>>),
     ...);
    return entered;
}
}

void RegisterMissingManagerClasses()
{
    const bool global =
        EnterMissing<GlobalGameManager, kClassIDInputManager, kClassIDAudioManager, kClassIDScriptMapper,
                     kClassIDDorvanManager, kClassIDGraphicsSettings, kClassIDPhysicsManager, kClassIDNetworkManager,
                     kClassIDMasterServerInterface, kClassIDNavMeshLayers, kClassIDPhysics2DSettings>();
    const bool level = EnterMissing<LevelGameManager, kClassIDSceneSettings, kClassIDRenderSettings,
                                    kClassIDHaloManager, kClassIDLightmapSettings, kClassIDNavMeshSettings>();
    // The derived-class tables take the new classes in; the classes already entered stay as they are.
    if (global || level)
        InitializeEngineClasses();
}
