/*
 * Checks the stored form of text and script assets and the way from a stored class name to a
 * managed class. The helpers build the expected bytes by hand, so the layout is compared with
 * something other than the writer itself. Reading an asset fills in its names, and a separate
 * after-load step then looks up the class. The later tests cover that step on both threads, the
 * scripting manager's search by name or class, and the class registration the rest depends on.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <string>
#include <vector>

using namespace scriptingtest;

namespace
{
class ScriptAssetTest : public ScriptClassTest
{
protected:
    // Copies the result out of the temporary buffer so that it outlives the buffer and can be
    // compared as a whole.
    static std::vector<uint8_t> Write(::Object& object)
    {
        DynamicArray<uint8_t> written(kMemTempAlloc);
        WriteObjectToMemory(object, written, 0);
        return std::vector<uint8_t>(written.begin(), written.end());
    }
    // Fills an existing object and runs no after-load step; a test that needs the class calls
    // PostLoad or PostLoadThreaded itself.
    static void Read(::Object& object, const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromMemory(object, buffer, 0);
    }
    // Appends a four-byte length, the text and zero bytes up to a multiple of four. "config" takes
    // 4 + 6 = 10 bytes and is padded to 12; an empty text is just its length of 4. The length
    // comes from size(), so zero bytes inside the text count.
    static void AppendString(std::vector<uint8_t>& bytes, const std::string& text)
    {
        const uint32_t length = static_cast<uint32_t>(text.size());
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length),
                     reinterpret_cast<const uint8_t*>(&length) + 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
        // The size of the whole buffer is tested, not that of the text, so the next length field
        // starts aligned within the buffer.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // A stored script asset of the test image.
    static std::vector<uint8_t> StoredScript(const std::string& className, const std::string& nameSpace,
                                             const std::string& assemblyName)
    {
        std::vector<uint8_t> bytes;
        // The class name goes in twice: here, where a text asset stores its object name, and below
        // as the name of the class to resolve.
        AppendString(bytes, className);
        // Four bytes each, lowest byte first: 7 and 0x11223344, the values the round-trip test
        // reads back.
        bytes.insert(bytes.end(), {7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11});  // execution order, properties hash
        AppendString(bytes, className);
        AppendString(bytes, nameSpace);
        AppendString(bytes, assemblyName);
        // The editor-script flag is a single byte and ends the data without padding, which the
        // exact comparison after writing depends on.
        bytes.push_back(1);
        return bytes;
    }

};

TEST_F(ScriptAssetTest, TextAssetKeepsBytesAndPadsEachStringToFourBytes)
{
    TextAsset* text = Produce<TextAsset>();
    text->SetName("config");
    // The explicit length of 5 keeps the zero byte; without it the string would end after "a".
    text->SetScriptText(std::string("a\0bcd", 5));
    text->SetPathName("");
    std::vector<uint8_t> expected;
    AppendString(expected, "config");
    AppendString(expected, std::string("a\0bcd", 5));
    AppendString(expected, "");
    const std::vector<uint8_t> written = Write(*text);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), 12u + 12u + 4u) << "five bytes and three of padding; an empty text has none";

    TextAsset* copy = Produce<TextAsset>();
    Read(*copy, written);
    EXPECT_EQ(copy->GetScriptText(), std::string("a\0bcd", 5));
    EXPECT_STREQ(copy->GetName(), "config");
    // Compares addresses, not contents: two text assets must refer to the same string object.
    EXPECT_EQ(&copy->GetScriptClassName(), &text->GetScriptClassName()) << "one shared empty name";
    EXPECT_TRUE(copy->GetScriptClassName().empty());

    // The type tree describes the stored fields by name and type, so it has to agree with the
    // bytes checked above.
    TypeTree tree;
    GenerateTypeTree(*text, tree, 0);
    EXPECT_EQ(tree.m_Type, "TextAsset");
    const TypeTree* script = TypeTree::FindChildByPath(tree, "m_Script");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_Type, "string");
    EXPECT_EQ(script->m_MetaFlag & 1u, 1u);
    ASSERT_NE(TypeTree::FindChildByPath(tree, "m_PathName"), nullptr);
}

TEST_F(ScriptAssetTest, StoredScriptReadsWritesAndResolvesItsClass)
{
    const std::vector<uint8_t> stored = StoredScript("WellFormedScript", "Game", "Game.dll");
    ScriptAsset* script = Produce<ScriptAsset>();
    Read(*script, stored);
    EXPECT_EQ(Write(*script), stored) << "the text of a plain text asset is not stored";
    EXPECT_EQ(script->GetExecutionOrder(), 7);
    EXPECT_EQ(script->GetPropertiesHash(), 0x11223344u);
    EXPECT_TRUE(script->IsEditorScript());
    EXPECT_EQ(script->GetScriptFullClassName(), "Game.WellFormedScript");
    EXPECT_EQ(script->GetScriptType(), kScriptTypeNotInitialized) << "no class before the after-load step";

    // For an object loaded from disk, this main-thread step does the class lookup itself. Until
    // now the asset held only the names.
    script->PostLoad(kDidLoadFromDisk);
    EXPECT_EQ(script->GetClass(), WellFormedScript::StaticClass());
    EXPECT_EQ(script->GetScriptType(), kScriptTypeBehaviour);

    TypeTree tree;
    GenerateTypeTree(*script, tree, 0);
    EXPECT_EQ(tree.m_Type, "ScriptAsset");
    EXPECT_EQ(tree.m_Version, 4);
    const TypeTree* editor = TypeTree::FindChildByPath(tree, "m_IsEditorScript");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->m_Type, "bool");
    // ScriptAsset derives from TextAsset, yet the inherited text is left out of its stored layout,
    // so the path must find nothing.
    EXPECT_EQ(TypeTree::FindChildByPath(tree, "m_Script"), nullptr);
    EXPECT_EQ(TypeTree::FindChildByPath(tree, "m_ExecutionOrder")->m_MetaFlag & 16u, 16u);
}

TEST_F(ScriptAssetTest, ClassesResolveOnceWhereTheyWereLoadedAndMissingOnesKeepTheMissingKind)
{
    // Both assets hold the same data and differ in one point: `untouched` never gets
    // PostLoadThreaded.
    ScriptAsset* threaded = Produce<ScriptAsset>();
    Read(*threaded, StoredScript("SettingsAsset", "Game", "Game.dll"));
    ScriptAsset* untouched = Produce<ScriptAsset>();
    Read(*untouched, StoredScript("SettingsAsset", "Game", "Game.dll"));
    // The lookup happens here, and PostLoad with kDidLoadThreaded then leaves the result as it is.
    threaded->PostLoadThreaded();
    threaded->PostLoad(kDidLoadThreaded);
    untouched->PostLoad(kDidLoadThreaded);
    EXPECT_EQ(threaded->GetScriptType(), kScriptTypeScriptableObject);
    EXPECT_EQ(untouched->GetScriptType(), kScriptTypeNotInitialized)
        << "an object integrated from the loading thread resolves nothing on the main thread";

    ScriptAsset* missing = Produce<ScriptAsset>();
    Read(*missing, StoredScript("Farmer", "", "Absent.dll"));
    missing->PostLoad(kDidLoadFromDisk);
    EXPECT_EQ(missing->GetClass(), nullptr);
    // Missing means that a lookup ran and found no class. It is a different state from
    // NotInitialized, where none has run.
    EXPECT_EQ(missing->GetScriptType(), kScriptTypeMissing);
    EXPECT_EQ(missing->GetScriptFullClassName(), "Farmer") << "no leading dot without a namespace";
}

TEST_F(ScriptAssetTest, TheManagerFindsScriptsByNameAndClassAndForgetsDeletedOnes)
{
    // The asset takes its names from the class and is resolved at once, without a PostLoad call
    // from the test.
    ScriptAsset* created = CreateScriptAssetForClass(DerivedScript::StaticClass());
    ASSERT_NE(created, nullptr);
    EXPECT_LT(created->GetInstanceID(), 0) << "a run-time instance ID";
    EXPECT_EQ(created->GetScriptClassName(), "DerivedScript");
    EXPECT_EQ(created->GetNamespace(), "Game");
    EXPECT_EQ(created->GetAssemblyName(), "Game.dll");
    EXPECT_EQ(created->GetClass(), DerivedScript::StaticClass());

    ScriptAsset* other = CreateScriptAssetForClass(SettingsAsset::StaticClass());
    // Creating an asset also enters it in the manager's set, so both are found without being
    // registered by hand.
    EXPECT_EQ(m_Manager->GetScripts().size(), 2u);
    EXPECT_EQ(m_Manager->FindScriptAssetByName("DerivedScript"), created);
    EXPECT_EQ(m_Manager->FindScriptAssetByName("Derived"), nullptr) << "the whole name";
    EXPECT_EQ(m_Manager->FindScriptAssetForClass(SettingsAsset::StaticClass()), other);
    EXPECT_EQ(m_Manager->FindScriptAssetForClass(nullptr), nullptr);

    DestroySingleObject(created);
    // This search has to come before the count below, because the deleted script is dropped from
    // the set while the search goes through it.
    EXPECT_EQ(m_Manager->FindScriptAssetByName("DerivedScript"), nullptr);
    EXPECT_EQ(m_Manager->GetScripts().size(), 1u) << "the deleted script left the set on the way";
}

// The fixture registers the classes through RegisterScriptingClasses, as the bundle builder does.
TEST_F(ScriptAssetTest, TheClassRegistrationEntersEveryScriptingClassWithItsFactory)
{
    for (int classID : {DorvanManager::kClassID, TextAsset::kClassID, ScriptAsset::kClassID})
    {
        const ClassInfo* info = GetClassInfo(classID);
        ASSERT_NE(info, nullptr) << classID;
        // An entry alone is not enough: the factory is what creates objects of the class.
        EXPECT_NE(info->factory, nullptr) << classID;
    }
    EXPECT_TRUE(IsDerivedFromClassID(ScriptAsset::kClassID, TextAsset::kClassID));
}
}  // namespace
