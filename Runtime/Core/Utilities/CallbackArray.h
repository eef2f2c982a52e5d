#pragma once

// Fixed arrays of functions through which modules hook themselves into a few engine events. Registering
// never allocates: a full array drops further registrations.

typedef void (*CallbackArrayFunction)();

class CallbackArray
{
public:
    static constexpr int kSlotCount = 6;

    // Into the first empty slot; ignored when all are taken. The same function twice fills two slots.
    void Register(CallbackArrayFunction function);
    // Empties every slot that holds the function.
    void Unregister(CallbackArrayFunction function);
    // Calls the stored functions in slot order.
    void Invoke() const;

    CallbackArrayFunction GetSlot(int slot) const { return m_Slots[slot]; }

private:
    CallbackArrayFunction m_Slots[kSlotCount] = {};
};

// The engine's arrays, by the event that fires them.
enum RuntimeCallbackArray
{
    kCallbackLevelLoaded = 0,         // after the level-loaded message reached every active game object
    kCallbackAnimationCleanup = 1,    // registered into by the legacy animation module; fired by nothing
    kCallbackLevelObjectsDestroyed = 2,  // during a level load, once the previous level's objects are gone
    kCallbackGraphicsInitialized = 5, // at the end of the graphics start-up
    kRuntimeCallbackArrayCount = 8
};

// The block of kRuntimeCallbackArrayCount arrays, all empty at start.
CallbackArray* GetRuntimeCallbackArrays();
