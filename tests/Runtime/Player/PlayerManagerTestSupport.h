#pragma once

// A fixture with the player's own manager classes (and a plain game-object class) registered, the manager table set up and the
// field-rename registry alive, plus a builder of stored object bytes.

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class PlayerManagerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterPlayerManagerClasses();
        // Plain objects for calls and resources to belong to, and textures for the settings to refer to.
        StandInGameObject::AddToClassRegistry();
        StandInTexture2D::AddToClassRegistry();
        InitializeEngineClasses();
        CallClassInitializeHooks();
        InitializeManagerContext();
    }
    void TearDown() override
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        ObjectModelTest::TearDown();
        DestroyFieldRenameRegistry();
    }

    template<class T>
    T& InstallManager(int slot)
    {
        T* manager = Produce<T>();
        SetManagerInContext(slot, manager);
        return *manager;
    }

    // Writes the object and reads the bytes into a fresh object of its class.
    template<class T>
    T& RoundTrip(T& source)
    {
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(source, bytes, 0);
        T& copy = *Produce<T>();
        ReadObjectFromMemory(copy, bytes, 0);
        return copy;
    }

    ConsoleCapture reports;

private:
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
};

// A time manager in slot 7 driven by a scripted monotonic clock (seconds).
class ScriptedTimeTest : public PlayerManagerTest
{
protected:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        ScriptedNow() = 100.0;
        time = &InstallManager<TimeManager>(kTimeManager);
    }

    static double& ScriptedNow()
    {
        static double now = 0.0;
        return now;
    }

    ScopedInstall<MonotonicClockFunction> installClock{gMonotonicClock, [] { return ScriptedNow(); }};
    TimeManager* time = nullptr;
};

// The bytes of a stored object, little-endian, built field by field.
class StoredBytes
{
public:
    StoredBytes& Int(int32_t value) { return Raw(&value, 4); }
    StoredBytes& Float(float value) { return Raw(&value, 4); }
    StoredBytes& Bool(bool value)
    {
        m_Bytes.push_back(value ? 1 : 0);
        return *this;
    }
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    StoredBytes& String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        Raw(text.data(), text.size());
        return Align();
    }
    template<class T>
    void ReadInto(T& object) const
    {
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        ReadObjectFromMemory(object, buffer, 0);
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    StoredBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }

    std::vector<uint8_t> m_Bytes;
};

inline std::vector<uint8_t> WrittenBytes(Object& object)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(object, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
