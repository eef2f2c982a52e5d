#include "Runtime/Player/ManagerPlaceholders.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/LevelGameManager.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace
{
// Each ID gives a distinct type, so every slot gets its own factory function although the bodies
// are identical.
template<int ID, class Base>
class PlaceholderManager : public Base
{
public:
    static constexpr int kClassID = ID;

    explicit PlaceholderManager(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }
};

// Enters each slot's class that is not registered yet; true when any was.
template<class Base, const auto& Slots, size_t... Indices>
bool EnterMissing(std::index_sequence<Indices...>)
{
    bool entered = false;
    auto enter = [&entered](int classID, const char* name, int size, ObjectFactoryFunction factory) {
        if (GetClassInfo(classID) != nullptr)
            return;
        RegisterEngineClass(classID, Base::kClassID, name, size, factory, false);
        entered = true;
    };
    (enter(Slots[Indices].classID, Slots[Indices].name,
           static_cast<int>(sizeof(PlaceholderManager<Slots[Indices].classID, Base>)),
           &ProduceObjectOfClass<PlaceholderManager<Slots[Indices].classID, Base>>),
     ...);
    return entered;
}
}

void RegisterMissingManagerClasses()
{
    // Both results are stored before they are tested: with the calls inside the || below, entering
    // a global class would skip the level classes.
    const bool global = EnterMissing<GlobalGameManager, kGlobalManagerSlotClasses>(
        std::make_index_sequence<std::size(kGlobalManagerSlotClasses)>());
    const bool level = EnterMissing<LevelGameManager, kLevelManagerSlotClasses>(
        std::make_index_sequence<std::size(kLevelManagerSlotClasses)>());
    // The derived-class tables take the new classes in; the classes already entered stay as they are.
    if (global || level)
        InitializeEngineClasses();
}
