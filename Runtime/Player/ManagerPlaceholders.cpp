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

    static void RegisterClass()
    {
        RegisterClassAfterBase<PlaceholderManager, Base>(&ProduceObjectOfClass<PlaceholderManager>, false);
    }
};

template<class Base, int... IDs>
void AddPlaceholders()
{
    (RegisterClassCallbacks(IDs, &PlaceholderManager<IDs, Base>::RegisterClass, nullptr, nullptr, nullptr), ...);
}
}

void RegisterManagerPlaceholderClasses()
{
    // InputManager, AudioManager, ScriptMapper, GraphicsSettings, PhysicsManager, NetworkManager,
    // MasterServerInterface, NavMeshLayers, Physics2DSettings.
    AddPlaceholders<GlobalGameManager, 13, 11, 94, 30, 55, 149, 155, 126, 19>();
    // SceneSettings, RenderSettings, HaloManager, LightmapSettings, NavMeshSettings.
    AddPlaceholders<LevelGameManager, 29, 104, 127, 157, 196>();
}
