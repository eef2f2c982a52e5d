/*
 * Runs the data builder as a separate program on JSON descriptions and reads the bundles it writes
 * back through the engine's own loading code. A test hands a description to RunBuilder, checks the
 * exit code, opens the bundle and fetches objects by file name and path ID; the sample bundle test
 * skips the run and opens a bundle made beforehand. Path IDs follow description order, so the
 * numbers in the checks are counted from the JSON text and shift when an object is added before
 * them. Tests that look up resources or tags load the global managers first, since those lookups
 * go through the managers.
 */
#include "VornaTestPaths.h"
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// A missing or unreadable file gives an empty string, not an error, so a caller that compares two
// files has to make sure that the first one is not empty. Binary mode keeps the bytes as they are
// on disk.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct BuildResult
{
    // The builder's exit status after a normal exit, or -1 when the shell command did not end that
    // way; no real exit status is negative, so -1 cannot be mistaken for one.
    int exitCode;
    std::string output;  // what the builder wrote to stdout and stderr
};

// Runs the builder on the description (written into the folder as description.json).
BuildResult RunBuilder(const TemporaryFolder& folder, const std::string& description, const std::string& bundle)
{
    // Overwrites the description of an earlier run in the same folder. The path is part of the
    // builder's error messages, which the error test compares in full.
    folder.WriteFile("description.json", description);
    const std::string log = folder.PathTo("builder.log");
    // The order of the redirections matters: standard output goes to the log first, then standard
    // error joins it. The other way round, error messages would land in the test's own output and
    // the log would miss them.
    const std::string command = kBuilderProgram + " " + folder.PathTo("description.json") + " " + bundle + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code, and WEXITSTATUS has a meaning after a
    // normal exit alone. The log can be read here because system() waits for the command to end.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(log)};
}

// The instance IDs that the resources manager finds under the path, in its order.
std::vector<int> FoundResources(const std::string& path)
{
    std::vector<int> instanceIDs;
    // The range is a half-open pair of iterators, so a path without resources gives an empty
    // vector, and a test can compare the IDs, their number and their order in one check.
    const ResourceManager::Range range = GetResourceManager()->FindResource(path);
    for (auto entry = range.first; entry != range.second; ++entry)
        instanceIDs.push_back(entry->second.GetInstanceID());
    return instanceIDs;
}

// Reads a bundle's files as the engine does.
class DataBuilderTest : public BundleTest
{
protected:
    // Turns a place in a bundle into the ID by which the running engine knows the object. The
    // persistent manager assigns these IDs, so the tests ask for them and don't write them down as
    // numbers.
    static int InstanceID(const char* file, int pathID)
    {
        return GetPersistentManager()->PathAndLocalIDToInstanceID(file, pathID);
    }

    // Gives null for a path ID that the file does not hold. The write pass test relies on this to
    // show that a file ends where it expects.
    Object* Read(const char* file, int pathID) { return LoadObjectByInstanceID(InstanceID(file, pathID)); }

    GameObject* ReadGameObject(const char* file, int pathID)
    {
        Object* object = Read(file, pathID);
        // The class ID must match exactly before the cast. A path ID that has shifted onto a
        // component thus gives null, and the caller's assertion stops the test there.
        return object != nullptr && object->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(object) : nullptr;
    }

    // googletest makes a new fixture for each test, so one test's description, log and bundle are
    // out of another's way. Several runs within one test share the folder.
    TemporaryFolder folder;
};

// Checks the bundle that the build made from the sample description, so the expected names and
// numbers below must be kept in step with that JSON file.
TEST_F(DataBuilderTest, SampleBundleOpensWithTheEngine)
{
    // File names are joined to the bundle's root here, hence the "Data/" prefix; once the bundle
    // is open, the engine is given names relative to its Data folder, such as "level0".
    for (const char* file : {"Data/mainData", "Data/level0", "Data/sharedassets0.assets", "Data/sharedassets1.assets",
                             "Data/resources.assets", "Data/Managed/global-metadata.dat"})
        EXPECT_TRUE(std::filesystem::is_regular_file(kSampleBundle + "/" + file)) << file;

    OpenBundle(kSampleBundle);
    // Both loading steps return an error text, which is empty on success, so comparing with ""
    // prints the reason when one of them fails.
    ASSERT_EQ("", PreloadGlobalManagers("mainData"));
    ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
    // The scripting manager looks up the engine's managed classes and methods as it loads; with no
    // managed runtime in this program each lookup is reported. Nothing else may be.
    for (const ConsoleCapture::Report& report : reports.Reports())
    {
        const bool lookup = report.message.starts_with("Unable to find type [") ||
                            report.message.starts_with("Unable to find method ") ||
                            report.message.starts_with("Dorvan Class ");
        EXPECT_TRUE(lookup) << report.message;
    }
    // Drops the lookup reports just accepted, so that the check at the end of the test sees what
    // later reads report and nothing from loading the managers.
    reports.Clear();
    // The tag and layer names come from the tag manager loaded above: "Crop" is the first user tag
    // and "Ground" the name of layer 8.
    EXPECT_EQ(TagManager::kFirstUserTag, TagManager::StringToTag("Crop"));
    EXPECT_EQ("Ground", TagManager::LayerToString(8));

    // The settings managers hold the description's values over their defaults.
    PlayerSettings* player = GetPlayerSettings();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ("Vorna Farms", player->companyName);
    EXPECT_EQ("Farm", player->productName);
    EXPECT_EQ("com.vornafarms.farm", player->iPhoneBundleIdentifier);
    EXPECT_EQ(3, player->defaultScreenOrientation);
    EXPECT_EQ(0, player->accelerometerFrequency);
    EXPECT_FALSE(player->IsOrientationAllowed(0));
    EXPECT_TRUE(player->IsOrientationAllowed(3));
    EXPECT_EQ(1024, player->defaultScreenWidth);
    BuildSettings* build = GetBuildSettingsIfExists();
    ASSERT_NE(nullptr, build);
    // Asserted, since the level lookups below use indices 0 and 1.
    ASSERT_EQ(2, build->GetLevelCount());
    EXPECT_EQ("Farm", build->GetLevelName(0));
    EXPECT_EQ("Shop", build->GetLevelName(1));
    // The number in a level file's name is one less than the scene's index, because scene 0 lives
    // in "mainData": scene 1 is in "level0". Shared-assets files use the scene's index itself, so
    // scene 1 has "sharedassets1.assets".
    EXPECT_EQ("level0", build->GetLevelDataFile(1));
    ASSERT_NE(nullptr, GetTimeManager());
    // 0.025 has no exact binary form, so the check allows the small rounding difference that
    // EXPECT_FLOAT_EQ accepts.
    EXPECT_FLOAT_EQ(0.025f, GetTimeManager()->GetFixedDeltaTime());
    QualitySettings* quality = GetQualitySettings();
    ASSERT_NE(nullptr, quality);
    // GetCurrent() needs a level to return; with one level in the list, the current one can only
    // be "Simple".
    ASSERT_EQ(1u, quality->m_QualitySettings.size());
    EXPECT_EQ("Simple", quality->GetCurrent().name);
    EXPECT_EQ(1, quality->GetCurrent().pixelLightCount);
    // Compares the whole result, so a second resource under the same path would fail as well as a
    // missing one. Wheat is the first object of the resources file, hence path ID 1.
    EXPECT_EQ(std::vector<int>{InstanceID("resources.assets", 1)}, FoundResources("Crops/Wheat"));
    Object* wheat = Read("resources.assets", 1);
    ASSERT_NE(nullptr, wheat);
    EXPECT_EQ(kClassIDEditorExtension, wheat->GetClassID());

    // Scene 0 follows the 17 global managers in "mainData": each game object, then its components.
    struct Expected
    {
        const char* file;
        int pathID;
        const char* name;
        int componentClassID;  // of the first component
        int componentCount;
        uint16_t tag;
        uint32_t layer;
        bool active;
    };
    // "Main Camera" takes path ID 18 and its two components 19 and 20, so "Farm" is at 21; its one
    // component takes 22, which puts "Field" at 23. "level0" holds no global managers, so "Shop"
    // starts at 1.
    const Expected expected[] = {{"mainData", 18, "Main Camera", Transform::kClassID, 2, 5, 0, true},
                                 {"mainData", 21, "Farm", Transform::kClassID, 1, 0, 8, true},
                                 {"mainData", 23, "Field", RectTransform::kClassID, 1, 0, 0, true},
                                 {"level0", 1, "Shop", Transform::kClassID, 1, 0, 0, false}};
    for (const Expected& e : expected)
    {
        GameObject* gameObject = ReadGameObject(e.file, e.pathID);
        ASSERT_NE(nullptr, gameObject) << e.name;
        // GetName() returns a C string; EXPECT_EQ would compare the two pointers and not the text.
        EXPECT_STREQ(e.name, gameObject->GetName());
        EXPECT_EQ(e.tag, gameObject->GetTag()) << e.name;
        EXPECT_EQ(e.layer, gameObject->GetLayer()) << e.name;
        EXPECT_EQ(e.active, gameObject->IsActive()) << e.name;
        // Asserted before the component at index 0 is fetched, so a game object that lost its
        // components stops the test here.
        ASSERT_EQ(e.componentCount, gameObject->GetComponentCount()) << e.name;
        Component* component = gameObject->GetComponentAtIndex(0);
        ASSERT_NE(nullptr, component) << e.name;
        EXPECT_EQ(e.componentClassID, component->GetClassID()) << e.name;
        // The link has to hold both ways: the game object lists the component and the component
        // points back to it.
        EXPECT_EQ(gameObject, component->GetGameObjectPtr()) << e.name;
    }
    EXPECT_TRUE(reports.Lines().empty());
}

// The builder lays out values from type trees; the file must hold byte for byte what the classes' own
// write passes write for the objects read back from it. The description is one that loading leaves as
// it is (a game object has its transform, the quality settings their level): loading repairs the rest.
TEST_F(DataBuilderTest, FilesHoldWhatTheClassesWritePassesWrite)
{
    const std::string bundle = folder.PathTo("bundle");
    // The values cover what a writer could get wrong: an empty tag, a sorting layer with fields
    // left out, an inactive object with a layer and a user tag, a component besides the transform
    // that occurs twice, and two resource paths that differ in case alone. The unnamed scenes show
    // the default level names.
    const BuildResult result = RunBuilder(folder, R"({
        "managers": { "QualitySettings": { "m_QualitySettings": [ { "name": "Good", "shadowCascades": 1, "blendWeights": 1 } ],
                                           "m_CurrentQuality": 0 },
                      "TagManager": { "tags": ["Crop", "Tool", ""], "User Layer 9": "Water",
                                      "m_SortingLayers": [ { "name": "Default", "userID": 0, "uniqueID": 0 },
                                                           { "name": "Back", "userID": 7, "uniqueID": 9 },
                                                           { "name": "Zeroed" } ] } },
        "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "Transform" } ] } ] },
                    { "objects": [ { "name": "B", "fields": { "m_Layer": 9, "m_Tag": 20001, "m_IsActive": false },
                                     "components": [ { "class": "RectTransform" } ] },
                                   { "name": "C", "components": [ { "class": "Transform" }, { "class": "Component" },
                                                                  { "class": "Component" } ] },
                                   { "name": "Lone", "components": [ { "class": "Transform" } ] } ],
                      "managers": { "RenderSettings": { "m_AmbientLight": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } },
                      "assets": [ { "class": "EditorExtension", "name": "Plain" } ] } ],
        "resources": [ { "path": "Tools/Hoe", "class": "EditorExtension", "name": "Hoe" },
                       { "path": "Crops/Seed", "class": "EditorExtension", "name": "Seed" },
                       { "path": "crops/SEED", "class": "EditorExtension", "name": "Bag of seeds" } ]
    })", bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;

    OpenBundle(bundle);
    // The tag manager and the resources manager used below come from this call; opening the bundle
    // alone does not provide them.
    ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
    const std::vector<SortingLayerEntry>& layers =
        static_cast<TagManager*>(GetManagerPtrFromContext(kTagManager))->GetSortingLayers();
    // Asserted so that indices 1 and 2 below are in range.
    ASSERT_EQ(3u, layers.size());
    EXPECT_EQ("Back", layers[1].name);
    EXPECT_EQ(7u, layers[1].userID);
    EXPECT_EQ(9u, layers[1].uniqueID);
    // "Zeroed" gives no userID in the description, so the builder has to fill in zero.
    EXPECT_EQ(0u, layers[2].userID);
    // "Tool" is the second user tag, one after "Crop", and 20001 is also the number that object
    // "B" stores in its m_Tag.
    EXPECT_EQ("Tool", TagManager::TagToString(20001));

    // The number of objects in each file, counted from the description. "mainData" has 17 global
    // managers, "A" and its transform: 19. "level0" has "B" with one component, "C" with three,
    // "Lone" with one and the render settings: 2 + 4 + 2 + 1 = 9. "resources.assets" has the three
    // resources, and "sharedassets1.assets" the preload table and "Plain".
    const std::pair<const char*, int> files[] = {
        {"mainData", 19}, {"level0", 9}, {"resources.assets", 3}, {"sharedassets1.assets", 2}};
    for (const auto& [file, count] : files)
    {
        std::vector<Object*> objects;
        // A new writer for each file, given the same name as the file it is compared with.
        SerializedFileWriter writer(file);
        // The resources manager of "mainData" refers to the resources.
        for (int pathID = 1; pathID <= 3; ++pathID)
            writer.SetReferenceTarget(InstanceID("resources.assets", pathID), "resources.assets", pathID);
        // Reads the whole file and registers its objects as reference targets before the first one
        // is added. The objects refer to each other in both directions: "B" lists its
        // RectTransform, which comes after it, and the RectTransform points back to "B".
        for (int pathID = 1; pathID <= count; ++pathID)
        {
            objects.push_back(Read(file, pathID));
            ASSERT_NE(nullptr, objects.back()) << file << " " << pathID;
            writer.SetReferenceTarget(objects.back()->GetInstanceID(), file, pathID);
        }
        // One past the count must be empty. Otherwise the count above is out of date and the
        // rewritten file would lack an object, which would show as a byte difference that is
        // harder to explain.
        EXPECT_EQ(nullptr, Read(file, count + 1)) << file;
        // Path IDs start at 1 and the vector's indices at 0, hence the subtraction. Objects are
        // added in ascending path ID, the order in which they were read.
        for (int pathID = 1; pathID <= count; ++pathID)
            writer.AddObject(pathID, *objects[static_cast<size_t>(pathID - 1)]);
        const std::vector<uint8_t> rewritten = writer.Write();
        // The string is built from a pair of iterators, so zero bytes in the middle of the file
        // are kept and compared too.
        EXPECT_EQ(ReadWholeFile(bundle + "/Data/" + file), std::string(rewritten.begin(), rewritten.end())) << file;
    }
    // The byte comparison would also pass if the builder had dropped a value and the engine had
    // then written the same default, so a few values are checked against the description itself.
    GameObject* b = ReadGameObject("level0", 1);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(b->IsActive());
    EXPECT_EQ(9u, b->GetLayer());
    // "B" and its RectTransform take path IDs 1 and 2, so "C" is at 3 and its three components at
    // 4, 5 and 6.
    GameObject* c = ReadGameObject("level0", 3);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(3, c->GetComponentCount());
    // Component order must be description order: index 0 is path ID 4, index 1 is 5 and index 2 is
    // 6. The two plain components have the same class, so comparing pointers is what tells them
    // apart.
    for (int index = 0; index < 3; ++index)
    {
        EXPECT_EQ(Read("level0", 4 + index), c->GetComponentAtIndex(index)) << index;
        EXPECT_EQ(c, c->GetComponentAtIndex(index)->GetGameObjectPtr()) << index;
    }
    // "C" does not set m_IsActive, so this checks the builder's default, while "B" above checks an
    // explicit false.
    EXPECT_TRUE(c->IsActive());
    // A scene's own managers follow its game objects in its level file.
    auto* renderSettings = dynamic_cast<RenderSettings*>(Read("level0", 9));
    ASSERT_NE(nullptr, renderSettings);
    const ColorRGBAf ambient = renderSettings->GetAmbientLight();
    // Exact comparison is fine here, as 0.25, 0.5, 0.75 and 1 all have exact binary forms.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), (std::vector<float>{ambient.r, ambient.g, ambient.b, ambient.a}));

    // Resource paths are stored lower-cased and sorted; one path keeps its assets in description order.
    EXPECT_EQ((std::vector<int>{InstanceID("resources.assets", 2), InstanceID("resources.assets", 3)}),
              FoundResources("Crops/Seed"));
    // The lookup ignores case as well: a path described as "Tools/Hoe" is found as "TOOLS/HOE".
    EXPECT_EQ(std::vector<int>{InstanceID("resources.assets", 1)}, FoundResources("TOOLS/HOE"));
    // A path must match in full; the leading part of "Tools/Hoe" finds nothing.
    EXPECT_TRUE(FoundResources("Tools").empty());
    // Scenes without a name are called "Scene" followed by their index.
    EXPECT_EQ((std::vector<std::string>{"Scene0", "Scene1"}), GetBuildSettings().levels);

    // A scene's assets start at path ID 2 of its shared-assets file; 1 is the preload table's.
    Object* asset = Read("sharedassets1.assets", 2);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(kClassIDEditorExtension, asset->GetClassID());
    auto* preload = dynamic_cast<PreloadData*>(Read("sharedassets1.assets", 1));
    ASSERT_NE(nullptr, preload);
    // The preload table of a scene lists its assets, here the single one, "Plain".
    EXPECT_EQ(std::vector<int>{asset->GetInstanceID()}, preload->GetAssetInstanceIDs());
    // Scene 0 has no assets, yet its shared-assets file exists and holds a preload table, which is
    // empty.
    auto* emptyPreload = dynamic_cast<PreloadData*>(Read("sharedassets0.assets", 1));
    ASSERT_NE(nullptr, emptyPreload);
    EXPECT_TRUE(emptyPreload->GetAssetInstanceIDs().empty());
}

// A bad description stops the build with the description's path, the bad value's path and what was
// expected, and leaves the bundle that was there untouched.
TEST_F(DataBuilderTest, DescriptionErrorsNameTheValueAndKeepTheOldBundle)
{
    const std::string bundle = folder.PathTo("bundle");
    // Builds a good bundle first, to the path that the failing runs below will be given as well.
    ASSERT_EQ(0, RunBuilder(folder, R"({ "scenes": [ { "objects": [ { "name": "Kept" } ] } ] })", bundle).exitCode);
    const std::string keptMainData = ReadWholeFile(bundle + "/Data/mainData");
    // Needed because ReadWholeFile returns an empty string for a missing file: without it, the
    // last comparison of this test could match two files that don't exist.
    ASSERT_FALSE(keptMainData.empty());

    struct Case
    {
        const char* description;
        // The message after the program's name and the description's path, without the line break
        // at the end.
        const char* error;
    };
    // A case that expects a value's path has to be right up to that value, so that the builder
    // gets as far as the mistake. Some depend on a range: 70000 is over 65535, the largest UInt16,
    // and -1 does not fit an unsigned layer. Names and keys share one set: an object named "K"
    // clashes with another's key "K". Two objects named "A" are no error in themselves; the
    // reference "A:Transform" fails because it fits both.
    const Case cases[] = {
        {R"({})", "scenes: expected a non-empty array of scenes"},
        {R"({ "scenes": [ { "objcts": [] } ] })",
         "scenes[0]: unknown key 'objcts' (keys: name, managers, objects, assets)"},
        {R"({ "scenes": [ { "managers": [] } ] })", "scenes[0].managers: expected an object keyed by level manager class"},
        {R"({ "scenes": [ { "managers": { "TagManager": {} } } ] })",
         "scenes[0].managers.TagManager: not a level manager class"},
        {R"({ "scenes": [ { "managers": { "Weather": {} } } ] })",
         "scenes[0].managers.Weather: class Weather is not built into this program"},
        {R"({ "scenes": [ { "managers": { "RenderSettings": { "m_AmbientLight": 1 } } } ] })",
         "scenes[0].managers.RenderSettings.m_AmbientLight: expected an object with the fields of ColorRGBA"},
        {R"({ "scenes": [ { "objects": [ { "components": [] } ] } ] })",
         "scenes[0].objects[0].name: missing; expected a string"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "Transform" } ] },
                { "name": "A", "components": [ { "class": "Transform" } ] }, { "name": "B", "components": [
                { "class": "Transform", "fields": { "m_Father": "A:Transform" } } ] } ] } ] })",
         "scenes[0].objects[2].components[0].fields.m_Father: reference 'A:Transform' is ambiguous: the name is used "
         "at scenes[0].objects[0].components[0] and scenes[0].objects[1].components[0] (a \"key\" names one of them)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "key": "K" }, { "name": "B", "key": "K" } ] } ] })",
         "scenes[0].objects[1].key: the key 'K' is used twice"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "key": "K" }, { "name": "K" } ] } ] })",
         "scenes[0].objects[1].name: the name 'K' is used twice"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "key": "" } ] } ] })",
         "scenes[0].objects[0].key: expected a non-empty string"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "Rocket" } ] } ] } ] })",
         "scenes[0].objects[0].components[0].class: unknown class 'Rocket'"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "NamedObject" } ] } ] } ] })",
         "scenes[0].objects[0].components[0].class: class 'NamedObject' is abstract"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "TagManager" } ] } ] } ] })",
         "scenes[0].objects[0].components[0].class: 'TagManager' is not a component class"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "components": [ { "class": "GameObject" } ] } ] } ] })",
         "scenes[0].objects[0].components[0].class: 'GameObject' is not a component class"},
        {R"({ "scenes": [ { "assets": [ { "class": "Transform", "name": "T" } ] } ] })",
         "scenes[0].assets[0].class: 'Transform' is not an asset class"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_Colour": 1 } } ] } ] })",
         "scenes[0].objects[0].fields: unknown field 'm_Colour' of GameObject (fields: m_Component, m_Layer, m_Name, "
         "m_Tag, m_IsActive)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_Layer": "eight" } } ] } ] })",
         "scenes[0].objects[0].fields.m_Layer: expected an integer (unsigned int)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_Layer": -1 } } ] } ] })",
         "scenes[0].objects[0].fields.m_Layer: expected an integer (unsigned int)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_Tag": 70000 } } ] } ] })",
         "scenes[0].objects[0].fields.m_Tag: expected an integer (UInt16)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_IsActive": 1 } } ] } ] })",
         "scenes[0].objects[0].fields.m_IsActive: expected true or false"},
        {R"({ "scenes": [ { "objects": [ { "name": "A", "fields": { "m_Component": {} } } ] } ] })",
         "scenes[0].objects[0].fields.m_Component: expected an array of an object with the fields of pair"},
        {R"({ "scenes": [ { "objects": [ { "name": "A",
                "components": [ { "class": "Transform", "fields": { "m_GameObject": "Nobody" } } ] } ] } ] })",
         "scenes[0].objects[0].components[0].fields.m_GameObject: unknown reference 'Nobody'"},
        {R"({ "scenes": [ { "objects": [ { "name": "A",
                "components": [ { "class": "Transform", "fields": { "m_GameObject": "A:Transform" } } ] } ] } ] })",
         "scenes[0].objects[0].components[0].fields.m_GameObject: reference 'A:Transform' is a Transform, not a "
         "GameObject"},
        {R"({ "scenes": [ { "objects": [ { "name": "A" } ] }, { "objects": [ { "name": "B",
                "components": [ { "class": "Transform", "fields": { "m_GameObject": 3 } } ] } ] } ] })",
         "scenes[1].objects[0].components[0].fields.m_GameObject: expected an object name or null (PPtr<GameObject>)"},
        {R"({ "scenes": [ { "objects": [ { "name": "A" } ] }, { "objects": [ { "name": "B",
                "components": [ { "class": "Transform", "fields": { "m_GameObject": "A" } } ] } ] } ] })",
         "scenes[1].objects[0].components[0].fields.m_GameObject: reference 'A' points outside this scene"},
        {R"({ "managers": { "TagManager": { "m_SortingLayers": [ { "name": 3 } ] } }, "scenes": [ {} ] })",
         "managers.TagManager.m_SortingLayers[0].name: expected a string"},
        {R"({ "managers": { "GameObject": {} }, "scenes": [ {} ] })", "managers.GameObject: not a global manager class"},
        {R"({ "scenes": [ { "name": "" } ] })", "scenes[0].name: expected a non-empty string"},
        {R"({ "scenes": [ {} ], "resources": [ { "class": "EditorExtension", "name": "R" } ] })",
         "resources[0].path: missing; expected a string"},
        {R"({ "scenes": [ {} ], "resources": [ { "path": "a", "class": "Transform", "name": "R" } ] })",
         "resources[0].class: 'Transform' is not an asset class"},
        {R"({ "scenes": [ { "objects": [ { "name": "R" } ] } ],
              "resources": [ { "path": "a", "class": "EditorExtension", "name": "R" } ] })",
         "resources[0].name: the name 'R' is used twice"},
        {R"({ "scenes": [ {} ], "builtins": [ { "class": "Font", "name": "Arial.ttf" } ] })",
         "builtins[0].fileID: expected the built-in's file ID, a positive integer"},
        {R"({ "scenes": [ {} ], "builtins": [ { "fileID": 7, "class": "Font", "name": "A" },
                                              { "fileID": 7, "class": "Shader", "name": "B" } ] })",
         "builtins[1].fileID: the file ID is used twice"},
        {R"({ "scenes": [ {} ], "builtins": [ { "fileID": 7, "class": "Font", "name": "A",
                                                "fields": { "m_FontData": { "file": "/nonexistent/font.ttf" } } } ] })",
         "builtins[0].fields.m_FontData.file: cannot read /nonexistent/font.ttf"},
        {R"({ "scenes": [ {} ], "builtins": [ { "fileID": 7, "class": "Font", "name": "A",
                                                "fields": { "m_ConvertCase": -2, "m_FontSize": 16,
                                                            "m_FontData": [ 1, 2, 3 ] } } ] })",
         "builtins[0].fields: the embedded font file cannot be read at its size"},
        {R"({ "scenes": [ {} ], "builtins": [ { "fileID": 7, "class": "Material", "name": "M",
                                                "fields": { "m_Shader": "Font.shader" } } ] })",
         "builtins[0].fields.m_Shader: unknown reference 'Font.shader'"},
    };
    // The path RunBuilder writes to, repeated here because the expected messages contain it.
    const std::string descriptionPath = folder.PathTo("description.json");
    for (const Case& c : cases)
    {
        const BuildResult result = RunBuilder(folder, c.description, bundle);
        EXPECT_EQ(1, result.exitCode) << c.error;
        // Compares the complete output, so a second message or a stray warning fails the case too.
        EXPECT_EQ("databuilder: " + descriptionPath + ": " + c.error + "\n", result.output);
    }

    // The text breaks off inside the scenes array. The check that follows pins the start of the
    // message, at position 0, and leaves the detail after "not valid JSON: " open.
    const BuildResult notJson = RunBuilder(folder, "{ \"scenes\": [", bundle);
    EXPECT_EQ(1, notJson.exitCode);
    EXPECT_EQ(0u, notJson.output.find("databuilder: " + descriptionPath + ": not valid JSON: ")) << notJson.output;

    const std::string missing = folder.PathTo("missing.json");
    // RunBuilder would create the description before running, so the command for a missing one is
    // put together by hand, with a log file of its own.
    const std::string command = kBuilderProgram + " " + missing + " " + bundle + " >" + folder.PathTo("log") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ("databuilder: " + missing + ": cannot be read\n", ReadWholeFile(folder.PathTo("log")));

    // Checked after all the failing runs, which were all given this bundle path: none of them may
    // have replaced or emptied the file.
    EXPECT_EQ(keptMainData, ReadWholeFile(bundle + "/Data/mainData"));
    // No ".building" folder may remain beside the bundle after a failed run.
    EXPECT_FALSE(std::filesystem::exists(bundle + ".building"));
}
}  // namespace

// The animator assets are written from their descriptions like any other asset: an avatar with a two-node
// skeleton, a controller with a layer, a state and a parameter, and an override controller built on it.
TEST_F(DataBuilderTest, AnimatorAssetsAreWrittenFromTheirDescriptions)
{
    const std::string bundle = folder.PathTo("bundle");
    // In these descriptions a part that the engine reaches through a pointer is wrapped in "data":
    // the "m_Node" inside m_AvatarSkeleton's "data" is read below as m_AvatarSkeleton->m_Node.
    // Fields that are left out, and whole entries written as {}, take default values.
    const BuildResult result = RunBuilder(folder, R"({
        "scenes": [ { "assets": [
            { "class": "Avatar", "name": "Farmer", "fields": {
                "m_Avatar": {
                    "m_AvatarSkeleton": { "data": { "m_Node": [ { "m_ParentId": -1, "m_AxesId": -1 }, { "m_ParentId": 0, "m_AxesId": -1 } ],
                                                    "m_ID": [ 11, 22 ] } },
                    "m_AvatarSkeletonPose": { "data": { "m_X": [ {}, { "t": { "x": 1, "y": 2, "z": 3, "w": 0 } } ] } },
                    "m_DefaultPose": { "data": { "m_X": [ {}, {} ] } },
                    "m_SkeletonNameIDArray": [ 5, 6 ],
                    "m_RootMotionBoneIndex": 1 },
                "m_TOS": [ { "first": 22, "second": "Root/Hips" }, { "first": 11, "second": "Root" } ] } },
            { "class": "AnimatorController", "name": "Farmhand", "fields": {
                "m_Controller": {
                    "m_LayerArray": [ { "data": { "m_StateMachineIndex": 0, "m_DefaultWeight": 1, "m_IKPass": true } } ],
                    "m_StateMachineArray": [ { "data": {
                        "m_StateConstantArray": [ { "data": { "m_NameID": 77, "m_Speed": 1.5,
                                                               "m_BlendTreeConstantIndexArray": [ -1 ],
                                                               "m_LeafInfoArray": [ {} ] } } ],
                        "m_DefaultState": 0, "m_MotionSetCount": 1 } } ],
                    "m_Values": { "data": { "m_ValueArray": [ { "m_ID": 7, "m_Type": 1, "m_Index": 0 } ] } },
                    "m_DefaultValues": { "data": { "m_FloatValues": [ 0.5 ] } } },
                "m_TOS": [ { "first": 77, "second": "Idle" } ] } },
            { "class": "AnimatorOverrideController", "name": "Night shift", "fields": { "m_Controller": "Farmhand" } }
        ] } ]
    })", bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);

    // Path ID 1 is the preload table, so the avatar is at 2, the controller at 3 and the override
    // controller at 4, in description order.
    auto* avatar = dynamic_cast<Avatar*>(Read("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, avatar);
    ASSERT_NE(nullptr, avatar->GetAsset());
    EXPECT_EQ(2u, avatar->GetAsset()->m_AvatarSkeleton->m_Node.m_Count);
    EXPECT_EQ(22u, avatar->GetAsset()->m_AvatarSkeleton->m_ID[1]);
    // Entry 0 of the pose is {} in the description, so reading y = 2 from entry 1 also shows that
    // the empty entry kept its place in the array.
    EXPECT_EQ(2.0f, avatar->GetAsset()->m_AvatarSkeletonPose->m_X[1].t.y);
    EXPECT_EQ(1, avatar->GetAsset()->m_RootMotionBoneIndex);
    // The description says nothing of a human, and the avatar must not be taken for one by
    // default.
    EXPECT_FALSE(avatar->IsHuman());
    // The description lists the pair for 22 before the one for 11; the lookup goes by the number
    // and not by the position.
    EXPECT_EQ("Root/Hips", avatar->GetTOS()[22]);

    auto* controller = dynamic_cast<AnimatorController*>(Read("sharedassets0.assets", 3));
    ASSERT_NE(nullptr, controller);
    const sorvik::ControllerConstant* constant = controller->GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(1u, constant->m_LayerArray.m_Count);
    // Follows two levels of nested arrays: state machine 0, then its state 0, whose speed is
    // described as 1.5.
    EXPECT_EQ(1.5f, constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_Speed);
    EXPECT_EQ(0.5f, constant->m_DefaultValues->m_FloatValues[0]);
    EXPECT_EQ("Idle", controller->StringFromID(77));

    auto* overrides = dynamic_cast<AnimatorOverrideController*>(Read("sharedassets0.assets", 4));
    ASSERT_NE(nullptr, overrides);
    // The same pointer, not an equal copy: the override controller hands out the constant of
    // "Farmhand", which its description names in m_Controller.
    EXPECT_EQ(constant, overrides->GetControllerConstant());
    // The override controller's description has no m_TOS of its own, so the name for 77 has to
    // come from the controller below it.
    EXPECT_EQ("Idle", overrides->StringFromID(77));
}

// A legacy clip and the Animation component that plays it are written from their descriptions: the
// component's clip references reach the scene's clip, and the clip's curves and events load.
TEST_F(DataBuilderTest, LegacyClipsAndAnimationComponentsAreWrittenFromTheirDescriptions)
{
    const std::string bundle = folder.PathTo("bundle");
    // Scene 0 is empty, which puts the objects under test in "level0" and their clip in
    // "sharedassets1.assets". The component's references to "Wave" therefore cross from one file
    // to another.
    const BuildResult result = RunBuilder(folder, R"({
        "scenes": [ {},
                    { "objects": [ { "name": "Arm", "components": [
                          { "class": "Transform" },
                          { "class": "Animation", "fields": { "m_Animation": "Wave", "m_Animations": [ "Wave" ],
                                                              "m_WrapMode": 2, "m_CullingType": 1 } } ] } ],
                      "assets": [ { "class": "AnimationClip", "name": "Wave", "fields": {
                          "m_AnimationType": 1,
                          "m_PositionCurves": [ { "path": "", "curve": { "m_Curve": [
                              { "time": 0, "value": { "x": 0, "y": 0, "z": 0 } },
                              { "time": 2, "value": { "x": 4, "y": 0, "z": 0 } } ] } } ],
                          "m_Events": [ { "time": 1, "functionName": "Wave", "floatParameter": 0.5 } ] } } ] } ]
    })", bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);

    auto* clip = dynamic_cast<AnimationClip*>(Read("sharedassets1.assets", 2));
    ASSERT_NE(nullptr, clip);
    // Asserted, as are the events and the clips further down, before an element is taken by index.
    ASSERT_EQ(1u, clip->m_PositionCurves.size());
    EXPECT_EQ(2, clip->m_PositionCurves[0].curve.GetKeyCount());
    EXPECT_EQ(4.0f, clip->m_PositionCurves[0].curve.GetKey(1).value.x);
    ASSERT_EQ(1u, clip->m_Events.size());
    EXPECT_EQ("Wave", clip->m_Events[0].functionName);
    // The range agrees with the times of the curve's first and last keys, 0 and 2; the event at
    // time 1 lies between them.
    EXPECT_EQ(0.0f, clip->GetRange().first);
    EXPECT_EQ(2.0f, clip->GetRange().second);

    // "Arm" is at path ID 1 and its transform at 2, so the Animation component is at 3.
    auto* animation = dynamic_cast<Animation*>(Read("level0", 3));
    ASSERT_NE(nullptr, animation);
    // The cast resolves the stored reference to an object. Comparing it with the clip read above
    // shows that both ways lead to the same loaded object.
    EXPECT_EQ(clip, static_cast<AnimationClip*>(animation->GetDefaultClip()));
    ASSERT_EQ(1u, animation->GetClips().size());
    EXPECT_EQ(clip, static_cast<AnimationClip*>(animation->GetClips()[0]));
    EXPECT_EQ(2, animation->GetWrapMode());
    EXPECT_EQ(1, animation->GetCullingType());
}

// Terrain data is written from its description and reads back into the same bytes.
TEST_F(DataBuilderTest, TerrainDataIsWrittenFromItsDescriptionAndReadsBackByteForByte)
{
    const std::string bundle = folder.PathTo("bundle");
    std::string heights;
    // Makes 17 x 17 = 289 samples, separated by commas. They are small values from 0 to 6, except
    // index 17 * 3 + 4 = 55, which gets 32766 so that one known place stands out.
    for (int i = 0; i < 17 * 17; ++i)
        heights += (i == 0 ? "" : ",") + std::to_string(i == 17 * 3 + 4 ? 32766 : i % 7);
    std::string description = R"({
        "scenes": [ {}, { "assets": [ { "class": "TerrainData", "name": "Meadow", "fields": {
            "m_SplatDatabase": { "m_AlphamapResolution": 64 },
            "m_DetailDatabase": { "m_PatchCount": 2, "m_RandomRotations": [ { "x": 1, "y": 2, "z": 3 } ],
                                  "m_TreePrototypes": [ { "bendFactor": 0.5 } ],
                                  "m_TreeInstances": [ { "position": { "x": 0.5, "y": 0, "z": 0.25 }, "index": 0 } ] },
            "m_Heightmap": { "m_Heights": [ HEIGHTS ], "m_PrecomputedError": [ 0 ], "m_MinMaxPatchHeights": [ 0, 1 ],
                             "m_Width": 17, "m_Height": 17, "m_Levels": 0,
                             "m_Scale": { "x": 2, "y": 600, "z": 3 } } } } ] } ]
    })";
    // 7 is the length of the placeholder HEIGHTS. The search is case-sensitive, so it passes over
    // "m_Heights" and finds the placeholder itself.
    description.replace(description.find("HEIGHTS"), 7, heights);
    const BuildResult result = RunBuilder(folder, description, bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);
    auto* data = dynamic_cast<TerrainData*>(Read("sharedassets1.assets", 2));
    ASSERT_NE(nullptr, data);
    // The sample at (3, 4) is index 3 * 17 + 4 = 55, the one set to 32766. That is the full
    // height, so the result is the vertical scale of 600; with the coordinates swapped, index 71
    // would give a height close to zero.
    EXPECT_EQ(600.0f, data->GetHeightmap().GetHeight(3, 4));
    EXPECT_EQ(64, data->GetSplatDatabase().m_AlphamapResolution);
    // The tree instances are described within m_DetailDatabase but are read through the tree
    // database.
    ASSERT_EQ(1u, data->GetTreeDatabase().m_Instances.size());
    EXPECT_EQ(0.25f, data->GetTreeDatabase().m_Instances[0].position.z);

    SerializedFileWriter writer("sharedassets1.assets");
    // The preload table has to be written again too, since the comparison covers the whole file.
    // It refers to the terrain data, so both objects are registered as targets before either is
    // added.
    Object* preload = Read("sharedassets1.assets", 1);
    ASSERT_NE(nullptr, preload);
    writer.SetReferenceTarget(preload->GetInstanceID(), "sharedassets1.assets", 1);
    writer.SetReferenceTarget(data->GetInstanceID(), "sharedassets1.assets", 2);
    writer.AddObject(1, *preload);
    writer.AddObject(2, *data);
    const std::vector<uint8_t> rewritten = writer.Write();
    // Loading fills in the terrain's working data; none of that may change what the write pass
    // produces.
    EXPECT_EQ(ReadWholeFile(bundle + "/Data/sharedassets1.assets"), std::string(rewritten.begin(), rewritten.end()));
}

// A game object among a scene's assets is a prefab: it and its components go to the shared assets file
// after the assets before it, the assets after it follow on, and an asset refers to it by name.
TEST_F(DataBuilderTest, APrefabAmongTheAssetsGoesToTheSharedAssetsFile)
{
    const std::string bundle = folder.PathTo("bundle");
    // "Grove" names "Pine" before "Pine" is described, so the builder has to resolve references to
    // assets that come later. "Copse" is there to show where numbering goes on after the prefab.
    const std::string description = R"({
        "scenes": [ {}, { "assets": [
            { "class": "TerrainData", "name": "Grove", "fields": {
                "m_DetailDatabase": { "m_TreePrototypes": [ { "prefab": "Pine", "bendFactor": 0.5 } ] } } },
            { "class": "GameObject", "name": "Pine", "components": [ { "class": "Transform" } ] },
            { "class": "TerrainData", "name": "Copse" } ] } ]
    })";
    const BuildResult result = RunBuilder(folder, description, bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);
    // The preload table is at 1 and "Grove" at 2, so "Pine" is at 3, its transform at 4 and
    // "Copse" at 5.
    GameObject* pine = ReadGameObject("sharedassets1.assets", 3);
    ASSERT_NE(nullptr, pine);
    EXPECT_EQ(std::string("Pine"), pine->GetName());
    EXPECT_TRUE(pine->IsPersistent());
    // "Pine" doesn't set m_IsActive, so being a prefab is what keeps it inactive in the hierarchy.
    EXPECT_FALSE(pine->IsActiveInHierarchy()) << "a prefab is never active";
    ASSERT_EQ(1, pine->GetComponentCount());
    EXPECT_EQ(Read("sharedassets1.assets", 4), pine->GetComponentAtIndex(0));
    auto* grove = dynamic_cast<TerrainData*>(Read("sharedassets1.assets", 2));
    ASSERT_NE(nullptr, grove);
    ASSERT_EQ(1u, grove->GetTreeDatabase().m_Prototypes.size());
    // The reference by name must lead to the very object read from path ID 3.
    EXPECT_EQ(pine, static_cast<GameObject*>(grove->GetTreeDatabase().m_Prototypes[0].prefab));
    EXPECT_NE(nullptr, dynamic_cast<TerrainData*>(Read("sharedassets1.assets", 5)));
}

// A game object among the resources is a prefab the resources manager finds under its path: its root and
// the rest of its hierarchy go to the resources file, the children's transforms under the root's, and the
// resources after it follow on.
TEST_F(DataBuilderTest, APrefabAmongTheResourcesKeepsItsHierarchy)
{
    const std::string bundle = folder.PathTo("bundle");
    // The nested "objects" belong to the prefab "Item". Parent and child name each other's
    // transforms explicitly, through m_Children and m_Father.
    const std::string description = R"({
        "scenes": [ {} ],
        "resources": [
            { "path": "Crops/Item", "class": "GameObject", "name": "Item",
              "components": [ { "class": "Transform", "fields": { "m_Children": [ "Sprout:Transform" ] } } ],
              "objects": [ { "name": "Sprout", "fields": { "m_Layer": 5 },
                             "components": [ { "class": "Transform", "fields": { "m_Father": "Item:Transform",
                                                 "m_LocalPosition": { "x": 0, "y": 7, "z": 0 } } } ] } ] },
            { "path": "Tools/Hoe", "class": "EditorExtension", "name": "Hoe" } ]
    })";
    const BuildResult result = RunBuilder(folder, description, bundle);
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);
    // FindResource goes through the resources manager, so the global managers must be loaded
    // before the lookups below.
    ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
    EXPECT_EQ(std::vector<int>{InstanceID("resources.assets", 1)}, FoundResources("crops/item"));
    // "Item" and its transform take path IDs 1 and 2, "Sprout" and its transform 3 and 4, which
    // leaves 5 for "Hoe".
    EXPECT_EQ(std::vector<int>{InstanceID("resources.assets", 5)}, FoundResources("Tools/Hoe"));
    GameObject* item = ReadGameObject("resources.assets", 1);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(std::string("Item"), item->GetName());
    // The transform is the root's first component; from here on the child is reached through the
    // hierarchy and not by its path ID, which tests the links themselves.
    auto* root = dynamic_cast<Transform*>(item->GetComponentAtIndex(0));
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1, root->GetChildCount());
    Transform* sprout = root->GetChild(0);
    ASSERT_NE(nullptr, sprout);
    GameObject* sproutObject = sprout->GetGameObjectPtr();
    ASSERT_NE(nullptr, sproutObject);
    EXPECT_EQ(std::string("Sprout"), sproutObject->GetName());
    EXPECT_EQ(5u, sproutObject->GetLayer());
    EXPECT_EQ(7.0f, sprout->GetLocalPosition().y);
    // The upward link, from m_Father, is stored apart from the downward one in m_Children, so both
    // are checked.
    EXPECT_EQ(root, sprout->GetParent());
}

// A prefab resource's parts are game objects: a part with an unknown key is refused with its place.
TEST_F(DataBuilderTest, APrefabResourceWithABadPartIsRefused)
{
    const std::string bundle = folder.PathTo("bundle");
    // "colour" is not a key of an object's description; the resource around the part is otherwise
    // well formed.
    const BuildResult result = RunBuilder(folder, R"({ "scenes": [ {} ], "resources": [
        { "path": "Item", "class": "GameObject", "name": "Item", "objects": [ { "name": "Part", "colour": 1 } ] } ] })",
                                          bundle);
    EXPECT_NE(0, result.exitCode);
    // Looks for the place of the part within the resource and leaves the rest of the message open.
    EXPECT_NE(std::string::npos, result.output.find("resources[0].objects[0]")) << result.output;
}

// Children of different parents may be named alike: both objects keep the name, and a "key" tells them apart
// for references (transform links, script fields). A name that repeats in another scene only is no
// ambiguity for references from the scene that holds one of them.
TEST_F(DataBuilderTest, RepeatedNamesBuildAndKeysTellThemApart)
{
    const std::string bundle = folder.PathTo("bundle");
    // "Label" occurs twice under different parents and is referred to by key. The two "Loose"
    // objects share a name without keys, which is allowed because nothing refers to them. "Left"
    // appears in two scenes, and the "Left:Transform" in the last one must mean that scene's own
    // object.
    const std::string description = R"({
        "scenes": [ {}, { "objects": [
            { "name": "Left", "components": [ { "class": "Transform", "fields": { "m_Children": [ "Left/Label:Transform" ] } } ] },
            { "name": "Right", "components": [ { "class": "Transform", "fields": { "m_Children": [ "Right/Label:Transform" ] } } ] },
            { "name": "Label", "key": "Left/Label", "fields": { "m_Layer": 3 },
              "components": [ { "class": "Transform", "fields": { "m_Father": "Left:Transform" } } ] },
            { "name": "Label", "key": "Right/Label", "fields": { "m_Layer": 4 },
              "components": [ { "class": "Transform", "fields": { "m_Father": "Right:Transform" } } ] },
            { "name": "Loose" }, { "name": "Loose" } ] },
          { "objects": [ { "name": "Left", "components": [ { "class": "Transform" } ] }, { "name": "Pointer", "components": [
              { "class": "Transform", "fields": { "m_Father": "Left:Transform" } } ] } ] } ]
    })";
    const BuildResult result = RunBuilder(folder, description, bundle);
    // Success is itself part of the test: treating any of the repeated names as ambiguous would
    // make the builder stop with an error.
    ASSERT_EQ(0, result.exitCode) << result.output;
    OpenBundle(bundle);
    // Path IDs in description order, a game object then its components.
    struct Expected
    {
        int parentPathID;
        int childPathID;
        // The two labels have the same name, so their layers, 3 and 4, show which one was read.
        unsigned layer;
    };
    // "Left" is at 1 and "Right" at 3, with a transform after each; the labels follow at 5 and 7.
    // The pairs are thus 1 with 5 and 3 with 7.
    for (const Expected& expected : {Expected{1, 5, 3u}, Expected{3, 7, 4u}})
    {
        GameObject* parent = ReadGameObject("level0", expected.parentPathID);
        GameObject* child = ReadGameObject("level0", expected.childPathID);
        ASSERT_NE(nullptr, parent);
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(std::string("Label"), child->GetName());
        EXPECT_EQ(expected.layer, child->GetLayer());
        auto* parentTransform = dynamic_cast<Transform*>(parent->GetComponentAtIndex(0));
        auto* childTransform = dynamic_cast<Transform*>(child->GetComponentAtIndex(0));
        ASSERT_NE(nullptr, parentTransform);
        ASSERT_NE(nullptr, childTransform);
        EXPECT_EQ(parentTransform, childTransform->GetParent());
        // Exactly one child: a key resolved to the wrong label would leave one parent with the
        // other's child, which the next check would catch.
        ASSERT_EQ(1, parentTransform->GetChildCount());
        EXPECT_EQ(childTransform, parentTransform->GetChild(0));
    }
    // The second label's transform is at 8. The "Loose" objects have no components, so they take
    // the next two path IDs, 9 and 10, with no gap.
    for (int pathID : {9, 10})
    {
        GameObject* loose = ReadGameObject("level0", pathID);
        ASSERT_NE(nullptr, loose);
        EXPECT_EQ(std::string("Loose"), loose->GetName());
    }
}
