#pragma once

// Every component class of the engine class table that the player test set-up leaves unregistered,
// entered with its table identity and, when concrete, a factory of a recording stand-in. The stand-ins
// log what happens to them and run optional hooks, so tests can destroy from inside callbacks.

#include "Program/EngineClassTable.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the stand-ins were told, as "event class@gameobject".
inline std::vector<std::string>& ComponentEventLog()
{
    static std::vector<std::string> log;
    return log;
}

class TableComponent : public Component
{
public:
    explicit TableComponent(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return m_ID; }
    void PostLoad(int awakeMode) override
    {
        Component::PostLoad(awakeMode);
        m_Owner = GetName();
    }

    void Deactivate(int operation) override
    {
        Log("deactivate" + std::to_string(operation));
        RunOnce(onDeactivate);
    }
    void WillDestroyComponent() override
    {
        Log("destroy");
        // Script components carry their own destroying flag.
        m_Destroying = m_ID == kClassIDScriptBehaviour;
        RunOnce(onWillDestroy);
    }
    bool IsDestroying() const override { return m_Destroying; }
    std::string GetScriptFullClassName() const override { return "Farm.Crop"; }
    ~TableComponent() override { ComponentEventLog().push_back(std::string("free ") + GetClassName() + "@" + m_Owner); }

    // Each runs once, from a copy: it may destroy this component.
    std::function<void()> onDeactivate;
    std::function<void()> onWillDestroy;
    int m_ID = 0;

private:
    static void RunOnce(std::function<void()>& hook)
    {
        std::function<void()> call = std::move(hook);
        hook = nullptr;
        if (call)
            call();
    }
    void Log(const std::string& event)
    {
        m_Owner = GetName();
        ComponentEventLog().push_back(event + " " + GetClassName() + "@" + m_Owner);
    }
    bool m_Destroying = false;
    std::string m_Owner;
};

template<int ID>
Object* ProduceTableComponent(MemoryLabel label, ObjectCreationMode mode)
{
    Object* object = ProduceObjectOfClass<TableComponent>(label, mode);
    if (object != nullptr)
        static_cast<TableComponent*>(object)->m_ID = ID;
    return object;
}

template<int... IDs>
constexpr std::array<ObjectFactoryFunction, sizeof...(IDs)> MakeTableComponentFactories(std::integer_sequence<int, IDs...>)
{
    return {&ProduceTableComponent<IDs>...};
}

inline void RegisterTableComponentClasses()
{
    static constexpr auto kFactories = MakeTableComponentFactories(std::make_integer_sequence<int, kClassIDSpace>());
    struct Local
    {
        static bool IsComponentRow(const EngineClassDescription& row)
        {
            for (const EngineClassDescription* current = &row; current != nullptr;
                 current = current->baseClassID >= 0 ? FindEngineClassDescription(current->baseClassID) : nullptr)
                if (current->classID == Component::kClassID)
                    return true;
            return false;
        }
        static void Register(const EngineClassDescription& row)
        {
            if (GetClassInfo(row.classID) != nullptr || !IsComponentRow(row))
                return;
            Register(*FindEngineClassDescription(row.baseClassID));
            RegisterEngineClass(row.classID, row.baseClassID, row.name, static_cast<int>(sizeof(TableComponent)),
                                row.isAbstract ? nullptr : kFactories[static_cast<size_t>(row.classID)], row.isAbstract);
        }
    };
    for (int i = 0; i < GetEngineClassTableSize(); ++i)
        Local::Register(GetEngineClassTable()[i]);
    InitializeEngineClasses();
    BuildMessageHandlerTables();
}

// The player set-up with the whole component class table and fresh requirement tables.
class ComponentClassTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        RegisterOwnClasses();
        RegisterTableComponentClasses();
        CreateComponentRequirementTables();
        ComponentEventLog().clear();
    }
    void TearDown() override
    {
        PlayerTest::TearDown();
        DestroyComponentRequirementTables();
    }

    // Classes of a test's own that take the place of the table stand-ins.
    virtual void RegisterOwnClasses() {}

    // A game object with a Transform.
    GameObject& MakeGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        return *gameObject;
    }
    // Attaches a component of the class without the rules.
    Component& Attach(GameObject& gameObject, const char* className)
    {
        return *AddComponentWithScriptClass(gameObject, StringToClassID(className));
    }
    // The same for a class that the stand-ins serve, to reach its hooks.
    TableComponent& AttachStandIn(GameObject& gameObject, const char* className)
    {
        return dynamic_cast<TableComponent&>(Attach(gameObject, className));
    }
    static std::vector<std::string> ClassNames(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
        return names;
    }
};
