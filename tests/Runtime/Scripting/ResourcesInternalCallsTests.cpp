/*
 * Checks how a managed type is matched to a native class ID and how a built-in resource is then
 * found by that class and a name. The fixture starts the managed runtime, registers managed and
 * native classes, and builds the persistent manager and the built-in table before a test body
 * runs. A lookup goes from reflection type to class ID to table row to live object, and ends in
 * the object's managed wrapper. The font has to be produced under its row's cached instance ID
 * first, which LoadFont does. Both the native helper and the managed entry point are exercised,
 * and they must give the same wrapper.
 */
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ResourcesInternalCalls.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace resourcestest
{
using scriptingtest::EngineObject;
using scriptingtest::EngineScriptBehaviour;

class ManagedFont : public EngineObject
{
    DORVAN_CLASS(ManagedFont)
};
class ManagedShader : public EngineObject
{
    DORVAN_CLASS(ManagedShader)
};
// A script class that borrows an engine class's name.
class ScriptNamedTransform : public EngineScriptBehaviour
{
    DORVAN_CLASS(ScriptNamedTransform)
};
// An engine-object class with no native namesake, below a script class.
class FarmScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(FarmScript)
};

DORVAN_DEFINE_CLASS(ManagedFont, "VornaEngine", "Font", "VornaEngine", EngineObject) {}
DORVAN_DEFINE_CLASS(ManagedShader, "VornaEngine", "Shader", "VornaEngine", EngineObject) {}
// The managed name here is Game.Transform and not the C++ name. It shares its short name with the
// engine's transform but neither its namespace nor its base.
DORVAN_DEFINE_CLASS(ScriptNamedTransform, "Game", "Transform", "Game", EngineScriptBehaviour) {}
DORVAN_DEFINE_CLASS(FarmScript, "Game", "FarmScript", "Game", EngineScriptBehaviour) {}

namespace
{
// 128 is also the ID that the mapping test expects for ManagedFont, so the managed and the native
// font class meet on this number.
typedef StandInClass<128, StandInNamedObject> FontClass;

// The managed runtime with the engine classes of the test image, a loaded scripting manager, a
// persistent manager and the built-in table, with a Font class that can be produced.
class ResourcesInternalCallsTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // Nested inside `reports`, which exists since the fixture was constructed, and released as
        // the last step of SetUp. It therefore covers the start-up and nothing of the test body.
        m_Quiet = std::make_unique<ConsoleCapture>();
        dorvan_start_runtime("DORVAN Root Domain");
        scriptingtest::RegisterScriptingTestImage();
        scriptingtest::RegisterScriptTestClasses();
        dorvan::RegisterClasses({&ManagedFont::StaticClass, &ManagedShader::StaticClass,
                                 &ScriptNamedTransform::StaticClass, &FarmScript::StaticClass});
        RegisterScriptingClasses();
        FontClass::AddToClassRegistry();
        InitializeEngineClasses();
        RegisterWholeClassTable();
        // Runs a second time because RegisterWholeClassTable has added classes since the first
        // run, which covered FontClass and the scripting classes.
        InitializeEngineClasses();
        InitializeManagerContext();
        DorvanManager* manager = Produce<DorvanManager>();
        // The empty middle entry still takes a position, so Game.dll sits at index 2.
        manager->SetAssemblyNames({"VornaEngine.dll", "", "Game.dll"});
        SetManagerInContext(kDorvanManager, manager);
        // Comes after the names are set and the manager is in its context slot, so both are in
        // place when the after-load step runs.
        manager->PostLoad(0);
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        // Fills the table whose rows LoadFont searches; the manager itself has to be created
        // first.
        InitializeBuiltinResources();
        m_Quiet.reset();
    }
    void TearDown() override
    {
        // The built-in manager goes first, while the persistent manager stays until the object
        // model is down. Clearing the context slots last leaves no pointer to this test's managers
        // for the next one.
        DestroyBuiltinResourceManager();
        ObjectModelTest::TearDown();
        DestroyPersistentManager();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
    }

    // Finds the row that matches in both class and name and creates the font under that row's
    // cached instance ID, so a later lookup meets a live object. Gives null if no row matches,
    // which the caller asserts against.
    Object* LoadFont()
    {
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
            if (row.classID == FontClass::kClassID && std::string(row.name) == "Arial.ttf")
                return ProduceObject(FontClass::kClassID, row.cachedInstanceID, kMemBaseObject, kCreateObjectDefault);
        return nullptr;
    }

    // The lookup takes a reflection type object, as managed code passes it, and not a class
    // pointer.
    static ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return ScriptingClassGetReflectionType(klass); }

    // The class and message of the managed exception the call raises, or empty texts.
    template<class Call>
    static std::pair<std::string, std::string> Raised(Call call)
    {
        // ManagedThrow is the one type caught here; a different C++ exception passes through and
        // fails the test. The class name and message are copied into strings while the thrown
        // object is still alive.
        try
        {
            call();
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            dorvan::Exception* exception = thrown.Get();
            return {ScriptingClassGetName(ScriptingObjectGetClass(exception)), dorvan::ToUtf8(exception->GetMessage())};
        }
        return {};
    }

    // Captures for the fixture's whole life. The lookup test reads it at the end to show that
    // failed lookups stay silent.
    ConsoleCapture reports;

private:
    std::unique_ptr<ConsoleCapture> m_Quiet;
};

TEST_F(ResourcesInternalCallsTest, ManagedClassesMapToTheNearestNativeClassOfTheSameKind)
{
    // Pairs a managed class with its expected class ID, where -1 stands for no native class.
    // FarmScript has no native namesake, so the answer comes from its base, EngineScriptBehaviour.
    // Scriptable objects share the script behaviour's ID although they are no components.
    const std::pair<ScriptingClassPtr, int> cases[] = {
        {EngineObject::StaticClass(), kClassIDObject},
        {scriptingtest::EngineComponent::StaticClass(), 2},
        {scriptingtest::EngineTransform::StaticClass(), 4},
        {EngineScriptBehaviour::StaticClass(), kClassIDScriptBehaviour},
        {scriptingtest::EngineScriptableObject::StaticClass(), kClassIDScriptBehaviour},
        {scriptingtest::SettingsAsset::StaticClass(), kClassIDScriptBehaviour},
        {FarmScript::StaticClass(), kClassIDScriptBehaviour},
        // Named like Transform, but a script: it takes its base's class.
        {ScriptNamedTransform::StaticClass(), kClassIDScriptBehaviour},
        {ManagedFont::StaticClass(), 128},
        // Not an engine object.
        {scriptingtest::Farmer::StaticClass(), -1},
        {scriptingtest::NotAnEngineMesh::StaticClass(), -1},
        {nullptr, -1},
    };
    // The last case is a null class, so the failure text must not ask it for a name.
    for (const auto& [klass, classID] : cases)
        EXPECT_EQ(ScriptingClassToClassID(klass), classID) << (klass != nullptr ? ScriptingClassGetName(klass) : "null");
}

TEST_F(ResourcesInternalCallsTest, BuiltinResourceIsFoundByTheManagedTypesClassAndName)
{
    Object* font = LoadFont();
    ASSERT_NE(font, nullptr);

    ScriptingObjectPtr found = GetBuiltinResourceByType(TypeOf(ManagedFont::StaticClass()), "Arial.ttf");
    ASSERT_NE(found, nullptr);
    // The link is checked in both directions: the wrapper carries the font's instance ID, and the
    // font hands back the same wrapper.
    EXPECT_EQ(ScriptingObjectGetClass(found), ManagedFont::StaticClass());
    EXPECT_EQ(ScriptingWrapperGetInstanceID(found), font->GetInstanceID());
    EXPECT_EQ(font->GetScriptingObject(), found);
    // The same wrapper again, through the managed call.
    EXPECT_EQ(Resources_CUSTOM_GetBuiltinResource(static_cast<DorvanReflectionType*>(TypeOf(ManagedFont::StaticClass())),
                                                  dorvan::NewStringUtf8("Arial.ttf")),
              found);

    // A name held under another class, an unknown name, a type of no native class: null, no message.
    EXPECT_EQ(GetBuiltinResourceByType(TypeOf(ManagedShader::StaticClass()), "Arial.ttf"), nullptr);
    EXPECT_EQ(GetBuiltinResourceByType(TypeOf(ManagedFont::StaticClass()), "Verdana.ttf"), nullptr);
    EXPECT_EQ(GetBuiltinResourceByType(TypeOf(scriptingtest::Farmer::StaticClass()), "Arial.ttf"), nullptr);
    // A null type ends like a class that maps to -1: no row can match, and nothing is raised.
    EXPECT_EQ(GetBuiltinResourceByType(nullptr, "Arial.ttf"), nullptr);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ResourcesInternalCallsTest, EmptyNameRaisesInvalidPathAndTheCallIsRegistered)
{
    // The name is a null managed string, not one of length zero, and is treated as empty. The type
    // is a valid one, so the exception comes from the name alone.
    const auto raised = Raised([] {
        Resources_CUSTOM_GetBuiltinResource(static_cast<DorvanReflectionType*>(TypeOf(ManagedFont::StaticClass())),
                                            nullptr);
    });
    EXPECT_EQ(raised, std::make_pair(std::string("ArgumentException"), std::string("Invalid path")));

    // Registration must come before resolving. The lookup uses the full managed name without a
    // parameter list and must give the address of this very function.
    RegisterEngineInternalCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.Resources::GetBuiltinResource"),
              reinterpret_cast<const void*>(&Resources_CUSTOM_GetBuiltinResource));
}
}  // namespace
}  // namespace resourcestest
