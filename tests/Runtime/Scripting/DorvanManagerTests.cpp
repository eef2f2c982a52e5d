/*
 * Loads a DorvanManager with chosen assembly names and checks what it builds from them: the images
 * by index, the common classes and methods, the table between native class IDs and managed
 * classes, and the log's stack trace hook. Missing entries are checked through captured console
 * reports, so a capture's place before or after LoadManager decides whether start-up reports are
 * counted. The last test takes the manager's stored form through a read and a write.
 */
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <string>

using namespace scriptingtest;

namespace
{
class DorvanManagerTest : public ScriptingBridgeTest
{
};

TEST_F(DorvanManagerTest, AnEmptyAssemblyNameKeepsItsIndexAndLookupsSkipIt)
{
    // The position in this list is the assembly index. The empty name at 1 and the absent file at
    // 3 both give a null image but keep their places, so Game.dll stays at 2. Index 4 is past the
    // end and also gives null.
    DorvanManager* manager = LoadManager({"VornaEngine.dll", "", "Game.dll", "Missing.dll"});
    ScriptingImagePtr engine = manager->GetAssemblyImage(0);
    ScriptingImagePtr game = manager->GetAssemblyImage(2);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(1), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(3), nullptr) << "an assembly that is not there";
    EXPECT_EQ(manager->GetAssemblyImage(4), nullptr);
    EXPECT_EQ(manager->GetAssemblyIndex(game), 2);
    // The core library is not in the list and so has no index, although the class lookup at the
    // end of this test does find System.String in it.
    EXPECT_EQ(manager->GetAssemblyIndex(ScriptingGetCorlibImage()), -1);
    EXPECT_EQ(ScriptingClassFromName("Wrong.dll", "Game", "Farmer"), Farmer::StaticClass())
        << "the assembly name is not consulted";
    EXPECT_EQ(ScriptingClassFromName("", "System", "String"), dorvan_class_from_name(ScriptingGetCorlibImage(), "System", "String"));
}

TEST_F(DorvanManagerTest, StartUpRegistersTheCatcherOnceAndInstallsTheStackTraceHookUntilDestroyed)
{
    DorvanManager* manager = LoadManager();
    EXPECT_EQ(Behaviour().registerCatcherCalls, 1);
    EXPECT_EQ(gLogEntryCallback.Get(), &ExtractStackTraceForLog);
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    EXPECT_FALSE(common.stackTraceUtilityExtractStackTrace.IsNull());
    EXPECT_FALSE(common.stackTraceUtilityExtractStringFromExceptionInternal.IsNull());
    EXPECT_FALSE(common.stackTraceUtilityPostprocessStacktrace.IsNull());
    EXPECT_FALSE(common.stackTraceUtilitySetProjectFolder.IsNull());
    // Destroying the manager must take back the hook it installed; otherwise later log entries
    // would call into a scripting layer that is gone.
    DestroySingleObject(manager);
    EXPECT_EQ(gLogEntryCallback.Get(), nullptr);
    EXPECT_EQ(GetDorvanManager(), nullptr);
}

TEST_F(DorvanManagerTest, CommonClassesReportEachMissingRequiredEntryOnceAndSkipOptionalOnes)
{
    // The capture has to exist before the manager loads, because the missing entries are reported
    // during start-up.
    ConsoleCapture reports;
    DorvanManager* manager = LoadManager();
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    EXPECT_EQ(common.object, EngineObject::StaticClass());
    EXPECT_EQ(common.systemString, dorvan_class_from_name(ScriptingGetCorlibImage(), "System", "String"));
    EXPECT_EQ(common.singleArray, ScriptingArrayClassOf(common.systemSingle));
    EXPECT_NE(common.singleArray, nullptr);
    EXPECT_EQ(common.guiStyle, nullptr);
    EXPECT_EQ(reports.LinesContaining("Unable to find type [VornaEngine.dll]VornaEngine.GUIStyle\n"), 1);
    EXPECT_EQ(reports.LinesContaining("Unable to find method DoSendMouseEvents in "
                                      "[VornaEngine.dll]VornaEngine.SendMouseEvents"),
              1);
    EXPECT_EQ(reports.LinesContaining("Dorvan Class SerializePrivateVariables couldn't be found!"), 1);
    // These names are looked up too, but their absence is accepted, so none of them may appear in
    // a report.
    for (const char* optional : {"Terrain", "DetailPrototype", "TreePrototype", "TreeInstance", "SplatPrototype",
                                 "FormerlySerializedAsAttribute", "FireBannerWasClicked"})
        EXPECT_EQ(reports.LinesContaining(optional), 0) << optional;
    EXPECT_EQ(Behaviour().registerCatcherCalls, 1) << "start-up went on";
}

TEST_F(DorvanManagerTest, WithoutTheEngineAssemblyNoEntryPointIsCalled)
{
    ConsoleCapture reports;
    // Index 0 is left empty, so there is no engine image at all. Start-up must still complete,
    // with null methods and classes where the engine's would be.
    DorvanManager* manager = LoadManager({"", "Game.dll"});
    EXPECT_EQ(Behaviour().registerCatcherCalls, 0) << "a missing catcher is not invoked";
    EXPECT_EQ(reports.LinesContaining("Unable to find method ExtractStackTrace in [VornaEngine.dll]VornaEngine.StackTraceUtility"), 1);
    EXPECT_TRUE(manager->GetCommonScriptingClasses().stackTraceUtilityPostprocessStacktrace.IsNull());
    // Class 4 has a managed class when the engine assembly is loaded. Without it the search
    // through the base classes finds nothing either, and both the class and the wrapper are null.
    EXPECT_EQ(manager->GetScriptingClassForClassID(4), nullptr);
    EXPECT_EQ(CreateScriptingWrapperByClassID(4), nullptr) << "no managed class anywhere in the chain";
}

TEST_F(DorvanManagerTest, FindEngineClassLooksOnlyInTheEngineAssemblyAndReportsWhatIsRequired)
{
    DorvanManager* manager = LoadManager();
    // Created after loading, so the reports of start-up do not count and the first check can
    // demand an empty list.
    ConsoleCapture reports;
    EXPECT_EQ(manager->FindEngineClass("VornaEngine", "StackTraceUtility", false), StackTraceUtility::StaticClass());
    // Passing true as the last argument makes a failed lookup silent; the lookup with false below
    // is the one that must report.
    EXPECT_EQ(manager->FindEngineClass("Game", "Farmer", true), nullptr) << "not in the engine's assembly";
    EXPECT_TRUE(reports.Reports().empty());
    // The name contains format characters on purpose. It has to reach the message unchanged, which
    // shows that it is treated as text and not as part of a format string.
    EXPECT_EQ(manager->FindEngineClass("VornaEngine", "%s%n", false), nullptr);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message,
              "Dorvan Class %s%n couldn't be found! This might lead to random crashes later on!");
    EXPECT_EQ(reports.Reports()[0].mode, kLogModeError);
}

TEST_F(DorvanManagerTest, ClassTableMapsEachNativeClassToItsOwnOrNearestBasesManagedClass)
{
    DorvanManager* manager = LoadManager();
    struct Case
    {
        int classID;
        ScriptingClassPtr expected;
        int pairedID;  // what GetClassIDForScriptingClass answers for the expected class
    };
    // The table is not symmetric. Several native classes can share one managed class, and the way
    // back gives the ID of the class that owns it: 20 maps to EngineComponent, which answers 2,
    // and 1 maps to EngineObject, which answers kClassIDObject.
    const Case cases[] = {
        {kClassIDObject, EngineObject::StaticClass(), kClassIDObject},
        {1, EngineObject::StaticClass(), kClassIDObject},  // GameObject: no managed class of its own
        {2, EngineComponent::StaticClass(), 2},
        {4, EngineTransform::StaticClass(), 4},
        {20, EngineComponent::StaticClass(), 2},  // Camera, through Behaviour
        {43, EngineObject::StaticClass(), kClassIDObject},  // Mesh: its managed namesake is no engine object
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(manager->GetScriptingClassForClassID(test.classID), test.expected) << test.classID;
        EXPECT_EQ(manager->GetClassIDForScriptingClass(test.expected), test.pairedID) << test.classID;
    }
    // Managed classes that stand for no native class answer -1, whether they only share a native
    // class's name or are ordinary game scripts.
    EXPECT_EQ(manager->GetClassIDForScriptingClass(NotAnEngineMesh::StaticClass()), -1);
    EXPECT_EQ(manager->GetClassIDForScriptingClass(Farmer::StaticClass()), -1);
    // An ID beyond the table gives null and must not read past its end.
    EXPECT_EQ(manager->GetScriptingClassForClassID(100000), nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(CreateScriptingWrapperByClassID(4)), EngineTransform::StaticClass());
    // The wrapper follows the same fallback as the table, so a Camera gets an EngineComponent
    // object.
    EXPECT_EQ(ScriptingObjectGetClass(CreateScriptingWrapperByClassID(20)), EngineComponent::StaticClass());
    EXPECT_EQ(ScriptingManager::NewObjectOfClass(nullptr), nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(ScriptingManager::NewObjectOfClass(Farmer::StaticClass())), Farmer::StaticClass());
}
}  // namespace

namespace
{
using DorvanManagerTransferTest = DorvanManagerTest;

// Each list starts with its count. A string has its length first and is filled up to a multiple of
// four bytes: the 15 characters of VornaEngine.dll take one zero, the 8 of Game.dll none.
TEST_F(DorvanManagerTransferTest, ReadsTheScriptsOnceEachAndTheAssemblyNamesAndWritesThemBack)
{
    // Two script references (the second one twice), then two assembly names, as a copy in memory stores
    // them: instance ID and 0 per reference.
    const std::vector<uint8_t> bytes = {
        3, 0, 0, 0,  4, 0, 0, 0, 0, 0, 0, 0,  8, 0, 0, 0, 0, 0, 0, 0,  8, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 0,  15, 0, 0, 0, 'V', 'o', 'r', 'n', 'a', 'E', 'n', 'g', 'i', 'n', 'e', '.', 'd', 'l', 'l', 0,
        8, 0, 0, 0, 'G', 'a', 'm', 'e', '.', 'd', 'l', 'l'};
    DorvanManager* manager = Produce<DorvanManager>();
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromMemory(*manager, buffer, 0);
    // Three stored references become two scripts, since a repeated one is dropped on reading. The
    // first stays first.
    ASSERT_EQ(manager->GetScripts().size(), 2u);
    EXPECT_EQ(manager->GetScripts().begin()->GetInstanceID(), 4);
    EXPECT_EQ(manager->GetAssemblyNames(), (std::vector<std::string>{"VornaEngine.dll", "Game.dll"}));

    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(*manager, written, 0);
    std::vector<uint8_t> expected = bytes;
    // The count takes 4 bytes and each reference 8, so the third reference fills bytes 20 to 27.
    // With it removed and the count's lowest byte set to 2, the rest must match what was read.
    expected.erase(expected.begin() + 20, expected.begin() + 28);  // the repeated reference
    expected[0] = 2;
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);

    // The type tree describes the stored layout, so its version and type names are part of the
    // format: changing one of them changes how existing data is matched.
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    EXPECT_EQ(tree.m_Version, 2);
    const TypeTree* script = TypeTree::FindChildByPath(tree, "m_Scripts.Array.data");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_Type, "PPtr<ScriptAsset>");
    const TypeTree* names = TypeTree::FindChildByPath(tree, "m_AssemblyNames");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->m_Type, "vector");
}
}  // namespace
