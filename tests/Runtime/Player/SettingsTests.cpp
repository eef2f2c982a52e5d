/*
 * Checks the three settings managers: what a fresh object holds, the exact bytes it writes, what
 * survives a round trip, and how bad or missing stored values are repaired. The tests share one
 * pattern: produce an object, set fields or read bytes into it, call PostLoad or CheckConsistency,
 * then compare. Effects outside the object, such as the global cursor, the preferences and the
 * quality target, go through globals that scoped installs replace for a test or a block. The
 * lookups that take no object, such as GetBuildSettingsIfExists, answer only once InstallManager
 * has run.
 */
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/CursorState.h"
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace
{
// Adds type tree lookup to the manager fixture, so a test can check how a field is described as
// well as how it is stored.
class SettingsTest : public PlayerManagerTest
{
protected:
    // "name.child" paths below the root; the node's type and the meta flags the field asked for (without
    // the alignment marks the pass adds).
    static std::pair<std::string, uint32_t> NodeAt(Object& object, const char* path)
    {
        TypeTree tree;
        GenerateTypeTree(object, tree, 0);
        const TypeTree* node = TypeTree::FindChildByPath(tree, path);
        // A path that does not exist comes back as a type name no field has, so a wrong path shows
        // as a failed comparison instead of a null access.
        if (node == nullptr)
            return {"<missing>", 0};
        return {node->m_Type, node->m_MetaFlag & ~uint32_t(MetaFlags::AlignAfter | MetaFlags::ChildAligned)};
    }
};

// ---- Build settings ----

TEST_F(SettingsTest, BuildSettingsNameLevelsByTheirSceneAndNumberTheirDataFiles)
{
    EXPECT_EQ(nullptr, GetBuildSettingsIfExists()) << "before the managers are loaded";
    BuildSettings& settings = InstallManager<BuildSettings>(kBuildSettings);
    // The list holds two scenes named Shop in different folders, one name without folder or
    // extension, and one with a dot inside its name.
    settings.levels = {"Assets/Scenes/Farm.scene", "Assets/Other/Shop.scene", "Assets/Again/Shop.scene", "Plain",
                       "Folder/NoExtension", "Dotted.v2.scene"};
    settings.PostLoad(0);

    EXPECT_EQ(&settings, &GetBuildSettings());
    EXPECT_EQ(&settings, GetBuildSettingsIfExists());
    // Names are matched without folder, last extension or letter case. "shop" fits levels 1 and 2
    // and the lower index wins; "Dotted.v2.scene" loses only ".scene"; an unknown name gives -1.
    const std::map<std::string, int> indexes = {{"shop", 1}, {"Shop", 1}, {"SHOP", 1}, {"Farm", 0},
                                                {"Plain", 3}, {"NoExtension", 4}, {"Dotted.v2", 5}, {"Barn", -1}};
    for (const auto& [name, index] : indexes)
        EXPECT_EQ(index, settings.GetLevelIndex(name)) << name;
    EXPECT_EQ("Farm", settings.GetLevelName(0));
    // Six levels make 0 to 5 valid; both ends outside that range give an empty name.
    EXPECT_EQ("", settings.GetLevelName(6));
    EXPECT_EQ("", settings.GetLevelName(-1));
    // Level 0 has a file name of its own and level n uses n - 1, so level 5 is stored in "level4".
    // Indexes -1 and 6 have no file.
    const std::map<int, std::string> dataFiles = {{-1, ""}, {0, "mainData"}, {1, "level0"}, {5, "level4"}, {6, ""}};
    for (const auto& [index, file] : dataFiles)
        EXPECT_EQ(file, settings.GetLevelDataFile(index)) << index;
}

TEST_F(SettingsTest, BuildSettingsWithoutLevelsStillHaveLevelZero)
{
    BuildSettings& settings = InstallManager<BuildSettings>(kBuildSettings);
    // PostLoad fills an empty list with one level whose name is empty. GetLevelName therefore
    // returns an empty string both for this level and for an index out of range, and only
    // GetLevelCount tells them apart.
    settings.PostLoad(0);
    EXPECT_EQ(1, settings.GetLevelCount());
    EXPECT_EQ("mainData", settings.GetLevelDataFile(0));
    EXPECT_EQ("", settings.GetLevelName(0));
    EXPECT_EQ(0, settings.GetLevelIndex(""));
}

TEST_F(SettingsTest, BuildSettingsStreamHoldsTheFieldsInTheirOrderAndRoundTrips)
{
    BuildSettings& settings = *Produce<BuildSettings>();
    // The number a fresh object starts with. It is not among the stored bytes below, so the copy
    // has to work it out again from m_Version.
    EXPECT_EQ(VersionStringToNumber("1.6.0"), settings.versionNumber);
    settings.levels = {"A.scene"};
    settings.hasShadows = false;
    settings.hasOculusPlugin = true;
    settings.m_Version = "4.6.1f1";
    // The first hash does not fit a signed int. The expected bytes cast it to int32_t, which keeps
    // the same 32 bits.
    settings.runtimeClassHashes = {{1, 0xdeadbeef}, {4, 7}};

    // A count comes before the levels and before the hash pairs. Of the eight bools only the
    // second, hasShadows, is false; at one byte each they already fill two 4-byte words, so the
    // alignment after them adds nothing here.
    const std::vector<uint8_t> expected = StoredBytes()
                                              .Int(1).String("A.scene")
                                              .Bool(true).Bool(false).Bool(true).Bool(true)
                                              .Bool(true).Bool(true).Bool(true).Bool(true)
                                              .Align()
                                              .String("4.6.1f1")
                                              .Int(2).Int(1).Int(static_cast<int32_t>(0xdeadbeef)).Int(4).Int(7)
                                              .Get();
    EXPECT_EQ(expected, WrittenBytes(settings));

    BuildSettings& copy = RoundTrip(settings);
    // The checks on the copy follow PostLoad, as they would after a normal load.
    copy.PostLoad(0);
    EXPECT_EQ(settings.levels, copy.levels);
    EXPECT_FALSE(copy.hasShadows);
    EXPECT_TRUE(copy.hasOculusPlugin);
    EXPECT_EQ(settings.runtimeClassHashes, copy.runtimeClassHashes);
    EXPECT_EQ(VersionStringToNumber("4.6.1f1"), copy.versionNumber);
    EXPECT_EQ("map", NodeAt(settings, "runtimeClassHashes").first);
}

// ---- Player settings ----

TEST_F(SettingsTest, FreshPlayerSettingsHaveTheDocumentedDefaultsAndTheSurveyOn)
{
    PlayerSettings& settings = *Produce<PlayerSettings>();
    EXPECT_EQ("com.Company.ProductName", settings.iPhoneBundleIdentifier);
    EXPECT_EQ(1024, settings.defaultScreenWidth);
    EXPECT_EQ(768, settings.defaultScreenHeight);
    EXPECT_EQ(4, settings.defaultScreenOrientation);
    // Orientations 0 to 3 can be asked about. The default value 4 set above is not one of them:
    // asking about 4 is reported, as a later test shows.
    for (unsigned orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings.IsOrientationAllowed(orientation)) << orientation;
    EXPECT_EQ(60, settings.accelerometerFrequency);
    EXPECT_TRUE(settings.enableHWStatistics);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsTest, PlayerSettingsRoundTripEveryFieldAndDescribeTheStoredTypes)
{
    PlayerSettings& settings = *Produce<PlayerSettings>();
    settings.companyName = "Farmers";
    settings.productName = "Farm";
    settings.defaultCursor.SetInstanceID(-12);
    settings.cursorHotspot = {3.0f, 4.5f};
    settings.overrideIPodMusic = true;
    settings.enableHWStatistics = false;
    // The top bit is set, so a field handled as a signed number would show up; the type tree check
    // below expects "unsigned int" as well.
    settings.xboxSpeechDB = 0x80000001u;
    settings.m_SupportedAspectRatios.ratio5x4 = false;
    settings.metroEnableLowLatencyPresentationAPI = true;
    settings.allowedAutorotateToLandscapeLeft = false;

    PlayerSettings& copy = RoundTrip(settings);
    // Comparing the bytes covers each field that is written, but a field left out of the stream
    // would be missing on both sides. The checks after it compare single fields with the values
    // set above.
    EXPECT_EQ(WrittenBytes(settings), WrittenBytes(copy));
    EXPECT_EQ("Farm", copy.productName);
    EXPECT_EQ(-12, copy.defaultCursor.GetInstanceID());
    EXPECT_EQ(4.5f, copy.cursorHotspot.y);
    EXPECT_TRUE(copy.overrideIPodMusic);
    EXPECT_FALSE(copy.enableHWStatistics);
    EXPECT_FALSE(copy.m_SupportedAspectRatios.ratio5x4);
    // Orientation 3 is the one governed by allowedAutorotateToLandscapeLeft.
    EXPECT_FALSE(copy.IsOrientationAllowed(3));

    // The stored names are part of the format and need not match the members: overrideIPodMusic is
    // stored as "Override IPod Music", with spaces, and one aspect ratio is named "16:10".
    // Renaming a member must leave these strings alone.
    const std::map<std::string, std::pair<std::string, uint32_t>> nodes = {
        {"defaultCursor", {"PPtr<Texture2D>", 0}},
        {"defaultCursor.m_FileID", {"int", 1}},
        {"cursorHotspot", {"Vector2f", 0x200000}},
        {"Override IPod Music", {"bool", 0}},
        {"Prepare IOS For Recording", {"bool", 0}},
        {"xboxSpeechDB", {"unsigned int", 0}},
        {"m_SupportedAspectRatios", {"AspectRatios", 0}},
        {"m_SupportedAspectRatios.16:10", {"bool", 0}},
        {"iPhoneBundleIdentifier", {"string", 0}},
    };
    for (const auto& [path, node] : nodes)
        EXPECT_EQ(node, NodeAt(settings, path.c_str())) << path;
}

TEST_F(SettingsTest, PlayerSettingsConvertLegacyValuesAsTheyAreVisited)
{
    struct Case
    {
        int32_t storedIOSGraphics, storedResolution, expectedIOSGraphics, expectedResolution;
    };
    // The columns follow the order of the struct. Graphics 9000 becomes 4, while 3 and -1 stay;
    // resolution 1 becomes 6 and 2 becomes 0, while 5 stays.
    const Case cases[] = {{9000, 1, 4, 6}, {3, 2, 3, 0}, {-1, 5, -1, 5}};
    for (const Case& c : cases)
    {
        PlayerSettings& source = *Produce<PlayerSettings>();
        // Starting from the bytes of a fresh object keeps the rest of the stream well formed, so
        // only the two patched words differ.
        std::vector<uint8_t> bytes = WrittenBytes(source);
        // targetIOSGraphics and targetResolution follow the 4-byte AndroidProfiler word and two ints.
        std::memcpy(&bytes[4 + 3 * 4], &c.storedIOSGraphics, 4);
        // The two values sit next to each other, at byte offsets 16 and 20. A field added before
        // them in the stream would shift both offsets.
        std::memcpy(&bytes[4 + 4 * 4], &c.storedResolution, 4);
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        PlayerSettings& loaded = *Produce<PlayerSettings>();
        // Neither PostLoad nor CheckConsistency is called, so the conversion has to happen during
        // the read itself.
        ReadObjectFromMemory(loaded, buffer, 0);
        EXPECT_EQ(c.expectedIOSGraphics, loaded.targetIOSGraphics) << c.storedIOSGraphics;
        EXPECT_EQ(c.expectedResolution, loaded.targetResolution) << c.storedResolution;
    }
}

TEST_F(SettingsTest, PlayerSettingsClampRenderingPathAndColorSpaceAndNeedSRGBForLinear)
{
    // With no PlayerSettings installed the answer is -1, which is not one of the two valid color
    // spaces, 0 and 1.
    EXPECT_EQ(-1, GetActiveColorSpace());
    PlayerSettings& settings = InstallManager<PlayerSettings>(kPlayerSettings);
    settings.m_RenderingPath = 7;
    settings.m_ActiveColorSpace = 5;
    // Both fields are pulled to the nearest end of their range: rendering path 7 becomes 2 and
    // color space 5 becomes 1. The second half of the test does the same at the lower end, where
    // -3 and -1 become 0.
    settings.CheckConsistency();
    EXPECT_EQ(2, settings.m_RenderingPath);
    EXPECT_EQ(1, settings.m_ActiveColorSpace);

    // The setting now holds 1, yet 0 is returned until a query says that sRGB is supported. The
    // field itself is not changed.
    EXPECT_EQ(0, GetActiveColorSpace());
    {
        // The block limits the installed query to the one check inside it.
        ScopedInstall<SRGBSupportQuery> srgb(gSRGBSupportQuery, [] { return true; });
        EXPECT_EQ(1, GetActiveColorSpace());
    }
    settings.m_RenderingPath = -3;
    settings.m_ActiveColorSpace = -1;
    settings.CheckConsistency();
    EXPECT_EQ(0, settings.m_RenderingPath);
    EXPECT_EQ(0, settings.m_ActiveColorSpace);
}

TEST_F(SettingsTest, OrientationAboveThreeIsReportedAndNotAllowed)
{
    PlayerSettings& settings = *Produce<PlayerSettings>();
    EXPECT_FALSE(settings.IsOrientationAllowed(4));
    // Stops the test here unless there is exactly one report, so that index 0 below exists.
    ASSERT_EQ(1u, reports.Reports().size());
    EXPECT_EQ("orientation out of range", reports.Reports()[0].message);
}

// Serves as the installed query when a case wants a graphics device; a null query stands for
// having none.
bool GfxDevicePresent()
{
    return true;
}

// The default cursor of the global cursor state, or nothing while none was set.
std::optional<std::tuple<int, float, float>> DefaultCursor()
{
    const CursorState* state = GetCursorStatePtr();
    if (state == nullptr || !state->isSet)
        return std::nullopt;
    // Runs in each test that asks for the default cursor: setting the default must also have made
    // it the current one.
    EXPECT_EQ(state->defaultCursor.textureInstanceID, state->current.textureInstanceID);
    return std::make_tuple(state->defaultCursor.textureInstanceID, state->defaultCursor.hotspotX,
                           state->defaultCursor.hotspotY);
}

// The cursor becomes the default of the cursor state after loads in modes 1 and 2 with a graphics device,
// and from the post-initialize hook; the start-up load (mode 3), a missing device or texture leave it alone.
TEST_F(SettingsTest, DefaultCursorIsAppliedAfterLoadsWithGraphicsAndOnceGraphicsStart)
{
    const int texture = Produce<StandInTexture2D>()->GetInstanceID();
    // A live object of another class, so the refusal comes from its type and not from a reference
    // that leads nowhere.
    const int notTexture = Produce<StandInGameObject>()->GetInstanceID();
    struct Case
    {
        const char* name;
        int awakeMode;
        bool device;
        int cursor;
        bool applied;
    };
    // Only the first two rows are applied. Each later row differs from "mode 1" in a single value,
    // so a failure points at the condition that was ignored.
    const Case cases[] = {
        {"mode 1", 1, true, texture, true},
        {"mode 2", 2, true, texture, true},
        {"start-up load", 3, true, texture, false},
        {"mode 0", 0, true, texture, false},
        {"no graphics device", 1, false, texture, false},
        {"not a texture", 1, true, notTexture, false},
        {"no cursor", 1, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the cursor left by the row before. Otherwise a cursor applied in mode 2 would
        // still be set when the start-up row expects none.
        FreeCursorState();
        // Lives for one pass of the loop, so the device of one row does not carry over to the
        // next.
        ScopedInstall<GfxDevicePresentQuery> device(gGfxDevicePresentQuery, c.device ? &GfxDevicePresent : nullptr);
        PlayerSettings& settings = *Produce<PlayerSettings>();
        settings.defaultCursor.SetInstanceID(c.cursor);
        settings.cursorHotspot = {3.0f, 4.5f};
        settings.PostLoad(c.awakeMode);
        if (c.applied)
            EXPECT_EQ(std::make_tuple(texture, 3.0f, 4.5f), DefaultCursor());
        else
            EXPECT_FALSE(DefaultCursor().has_value());
    }

    FreeCursorState();
    // The objects of the loop were produced but not installed as the manager, so the hook finds no
    // settings to take a cursor from.
    CallClassPostInitializeHooks();
    EXPECT_FALSE(DefaultCursor().has_value());
    PlayerSettings& loaded = InstallManager<PlayerSettings>(kPlayerSettings);
    loaded.defaultCursor.SetInstanceID(texture);
    CallClassPostInitializeHooks();
    // The hotspot was not set on this object, so it is the default 0, 0 and not the 3, 4.5 used in
    // the loop.
    EXPECT_EQ(std::make_tuple(texture, 0.0f, 0.0f), DefaultCursor());

    // A reference to something other than a texture leaves the cursor set before.
    loaded.defaultCursor.SetInstanceID(notTexture);
    CallClassPostInitializeHooks();
    EXPECT_EQ(std::make_tuple(texture, 0.0f, 0.0f), DefaultCursor());
    FreeCursorState();
    // None of the refused cases may print anything: a missing cursor or one of the wrong class is
    // skipped silently.
    EXPECT_TRUE(reports.Lines().empty());
}

TEST_F(SettingsTest, OldWebScreenSizeNamesAreRegisteredAsFormerNames)
{
    const std::vector<const char*> width = GetFormerFieldNames("PlayerSettings", "defaultScreenWidthWeb");
    const std::vector<const char*> height = GetFormerFieldNames("PlayerSettings", "defaultScreenHeightWeb");
    // Each field must have exactly one former name; the asserts also guard the access to index 0
    // below.
    ASSERT_EQ(1u, width.size());
    ASSERT_EQ(1u, height.size());
    EXPECT_STREQ("defaultWebScreenWidth", width[0]);
    EXPECT_STREQ("defaultWebScreenHeight", height[0]);
}

// ---- Quality settings ----

class MemoryPreferences : public PlayerPreferenceStore
{
public:
    // Strings are not kept: reading gives back the caller's default and writing does nothing. Only
    // the ints map has an effect, and the tests fill it directly.
    std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
    void SetString(const std::string&, const std::string&) override {}
    // A missing key gives the caller's default, which is how a test plays a player who never chose
    // a level.
    int GetInt(const std::string& key, int defaultValue) override
    {
        auto found = ints.find(key);
        return found != ints.end() ? found->second : defaultValue;
    }
    std::map<std::string, int> ints;
};

// Turns each call into a short text in the order it arrives, so a test can compare a whole
// sequence, order included, with one vector.
class RecordingQualityTarget : public QualityLevelTarget
{
public:
    void SetGlobalAnisotropicMode(int mode) override { calls.push_back("aniso " + std::to_string(mode)); }
    void SetGlobalMasterTextureLimit(int limit) override { calls.push_back("limit " + std::to_string(limit)); }
    void SetLODSettings(float bias, int maximumLevel) override
    {
        // std::to_string prints six decimals, so 1.0 gives "1.000000" and the first three
        // characters "1.0". The text is cut, not rounded, so this suits biases below 10 with one
        // decimal.
        calls.push_back("lod " + std::to_string(bias).substr(0, 3) + " " + std::to_string(maximumLevel));
    }
    void RequestResolutionAgain() override { calls.push_back("resolution"); }
    std::vector<std::string> calls;
};

// The two test doubles are declared before their installs, so they exist before the globals point
// to them and are destroyed after the installs.
class QualitySettingsTest : public SettingsTest
{
protected:
    MemoryPreferences preferences;
    RecordingQualityTarget target;
    ScopedInstall<PlayerPreferenceStore> installPreferences{gPlayerPreferenceStore, &preferences};
    ScopedInstall<QualityLevelTarget> installTarget{gQualityLevelTarget, &target};
};

TEST_F(QualitySettingsTest, DefaultsAreTheSixLevelsWithGoodCurrent)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    settings.ResetToDefaults();
    ASSERT_EQ(6u, settings.m_QualitySettings.size());
    EXPECT_EQ(3, settings.m_CurrentQuality);
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    // Each level has four times the budget of the one before, from 4 up to 4 * 4^5 = 4096.
    const int budgets[] = {4, 16, 64, 256, 1024, 4096};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(names[i], settings.m_QualitySettings[i].name);
        EXPECT_EQ(budgets[i], settings.m_QualitySettings[i].particleRaycastBudget);
        EXPECT_EQ(1, settings.m_QualitySettings[i].shadowProjection);
    }
    const QualitySetting& fantastic = settings.m_QualitySettings[5];
    EXPECT_EQ(4, fantastic.shadowCascades);
    EXPECT_EQ(150.0f, fantastic.shadowDistance);
    EXPECT_TRUE(fantastic.softParticles);
    EXPECT_EQ(2.0f, fantastic.lodBias);
}

TEST_F(QualitySettingsTest, ConsistencyRepairsEveryValue)
{
    struct Case
    {
        // A pointer to member lets one table cover all the int fields; the float fields are
        // checked separately below.
        int32_t QualitySetting::*field;
        int32_t stored;
        int32_t repaired;
    };
    // Two kinds of repair appear. Plain ranges are clamped, such as shadows 3 to 2 and
    // textureQuality 11 to 10. Fields with gaps drop to the next lower valid value: cascades 3 to
    // 2 and 9 to 4, blend weights 3 to 2, anti-aliasing 1 to 0, 5 to 4 and 16 to 8. The last row
    // shows that a negative raycast budget is left as it is.
    const Case cases[] = {
        {&QualitySetting::pixelLightCount, -2, 0},   {&QualitySetting::shadows, 3, 2},
        {&QualitySetting::shadows, -1, 0},           {&QualitySetting::shadowResolution, 4, 3},
        {&QualitySetting::shadowProjection, 2, 1},   {&QualitySetting::shadowCascades, 3, 2},
        {&QualitySetting::shadowCascades, 0, 1},     {&QualitySetting::shadowCascades, 9, 4},
        {&QualitySetting::blendWeights, 3, 2},       {&QualitySetting::blendWeights, 5, 4},
        {&QualitySetting::textureQuality, 11, 10},   {&QualitySetting::anisotropicTextures, 4, 3},
        {&QualitySetting::antiAliasing, 1, 0},       {&QualitySetting::antiAliasing, 3, 2},
        {&QualitySetting::antiAliasing, 5, 4},       {&QualitySetting::antiAliasing, 16, 8},
        {&QualitySetting::vSyncCount, 3, 2},         {&QualitySetting::maximumLODLevel, 8, 7},
        {&QualitySetting::particleRaycastBudget, -5, -5},
    };
    for (const Case& c : cases)
    {
        // A new level for each row, so the repair of one field cannot hide behind a value left by
        // another row.
        QualitySetting level;
        level.*c.field = c.stored;
        level.Repair();
        EXPECT_EQ(c.repaired, level.*c.field) << c.stored;
    }
    QualitySetting level;
    level.shadowDistance = -1.0f;
    level.lodBias = -0.5f;
    level.Repair();
    EXPECT_EQ(0.0f, level.shadowDistance);
    EXPECT_EQ(0.0f, level.lodBias);
    // NaN compares false with everything, so a test for "below zero" alone would let it through;
    // the repair has to turn it into 0 too.
    level.lodBias = std::nanf("");
    level.Repair();
    EXPECT_EQ(0.0f, level.lodBias);
}

TEST_F(QualitySettingsTest, EmptyListBecomesOneGoodLevelAndTheIndexIsClamped)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    settings.m_CurrentQuality = 4;
    // Adds the one level first and then clamps the index: with a single level only 0 is valid, so
    // 4 becomes 0.
    settings.CheckConsistency();
    ASSERT_EQ(1u, settings.m_QualitySettings.size());
    EXPECT_EQ("Good", settings.m_QualitySettings[0].name);
    EXPECT_EQ(40.0f, settings.m_QualitySettings[0].shadowDistance);
    EXPECT_EQ(0, settings.m_CurrentQuality);
}

// Settings stored without levels (a bundle that wrote none) are read before any repair: the current level
// is the default "Good" one, never a read past the empty list.
TEST_F(QualitySettingsTest, CurrentLevelOfAnEmptyListIsTheDefaultGoodLevel)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    settings.m_QualitySettings.clear();
    settings.m_CurrentQuality = 2;
    // Index 2 does not fit the empty list, and CheckConsistency has not been called. The distance
    // of 40 is that of the level the repair adds in the test above.
    EXPECT_EQ("Good", settings.GetCurrent().name);
    EXPECT_EQ(40.0f, settings.GetShadowDistance());
}

TEST_F(QualitySettingsTest, PreferenceChoosesTheStartLevelWithinTheList)
{
    // Pairs of stored preference and resulting level, with six levels in the list. 9 is clamped to
    // 5 and -1 to 0, 2 is taken as it is, and without a preference the level set before stays.
    const std::pair<std::optional<int>, int> cases[] = {{9, 5}, {-1, 0}, {2, 2}, {std::nullopt, 4}};
    for (const auto& [preference, expected] : cases)
    {
        preferences.ints.clear();
        if (preference)
            preferences.ints[QualitySettings::kQualityPreferenceKey] = *preference;
        QualitySettings& settings = *Produce<QualitySettings>();
        settings.ResetToDefaults();
        // Differs from the 3 that ResetToDefaults chooses, so the case without a preference shows
        // that the index was kept and not reset.
        settings.m_CurrentQuality = 4;
        settings.PostLoad(0);
        // The -100 only labels the case without a preference in a failure message.
        EXPECT_EQ(expected, settings.m_CurrentQuality) << preference.value_or(-100);
    }
}

TEST_F(QualitySettingsTest, ApplyingPushesTextureAndLODSettingsWithTheStrippedFloor)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    settings.ResetToDefaults();
    // Acts as a lower bound on the LOD level that is pushed: the first call sends 2 although the
    // level asks for less, and after the level is set to 3 the second call sends max(3, 2) = 3.
    settings.m_StrippedMaximumLODLevel = 2;
    settings.ApplySettings(-1, false);
    settings.m_QualitySettings[3].maximumLODLevel = 3;
    settings.ApplySettings(-1, false);
    // Both calls push all three settings again, even those that have not changed, and neither asks
    // for the resolution, since they pass false.
    const std::vector<std::string> expected = {"aniso 1", "limit 0", "lod 1.0 2", "aniso 1", "limit 0", "lod 1.0 3"};
    EXPECT_EQ(expected, target.calls);

    // Only a change of anti-aliasing or vertical sync from the previous level asks for the surface again.
    target.calls.clear();
    // The first argument is the level to compare with the current one, here 3. Going from 2 to 3
    // changes vSyncCount from 0 to 1 and asks for the surface; comparing 3 with itself finds no
    // change, so the count is one.
    settings.ApplySettings(2, true);  // "Simple" has vSyncCount 0, "Good" 1
    settings.ApplySettings(3, true);
    EXPECT_EQ(1, std::count(target.calls.begin(), target.calls.end(), "resolution"));
}

TEST_F(QualitySettingsTest, StreamKeepsTheBoolsBeforeVSyncAndRoundTrips)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    QualitySetting level;
    level.name = "Mine";
    level.softParticles = true;
    level.vSyncCount = 2;
    settings.m_QualitySettings = {level};
    settings.m_CurrentQuality = 0;
    settings.m_StrippedMaximumLODLevel = 1;

    // The current index and the level count come first, and the stripped LOD level follows the
    // whole list. Within a level, softParticles and then the other bool take two bytes, and the
    // alignment pads them to four before vSyncCount. Moving a bool past vSyncCount would change
    // this layout.
    const std::vector<uint8_t> expected = StoredBytes()
                                              .Int(0).Int(1).String("Mine")
                                              .Int(0).Int(0).Int(0).Int(1).Int(1).Float(15.0f).Int(1).Int(1).Int(0).Int(0)
                                              .Bool(true).Bool(false).Align()
                                              .Int(2).Float(0.3f).Int(0).Int(4)
                                              .Int(1)
                                              .Get();
    EXPECT_EQ(expected, WrittenBytes(settings));
    QualitySettings& copy = RoundTrip(settings);
    ASSERT_EQ(1u, copy.m_QualitySettings.size());
    EXPECT_EQ("Mine", copy.m_QualitySettings[0].name);
    EXPECT_EQ(2, copy.m_QualitySettings[0].vSyncCount);
    EXPECT_EQ(1, copy.m_StrippedMaximumLODLevel);

    // "Array.data" leads through the vector to the description of one element, so a field inside a
    // level can be checked even though levels have no paths of their own.
    EXPECT_EQ(std::make_pair(std::string("bool"), 0x801u), NodeAt(settings, "m_QualitySettings.Array.data.softVegetation"));
    EXPECT_EQ(std::make_pair(std::string("int"), 0u), NodeAt(settings, "m_StrippedMaximumLODLevel"));
}

// A level count past the stored bytes keeps its levels, read as zeros; one whose levels could not be
// held in memory keeps none, and the repair then leaves the one default level.
TEST_F(QualitySettingsTest, LevelCountBeyondTheStoredBytesKeepsZeroLevelsOrNone)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    // Current index 2, a count of three levels, and a zero that is read as the length of the first
    // name. All that follows lies past the end and reads as zero.
    StoredBytes().Int(2).Int(3).Int(0).ReadInto(settings);
    ASSERT_EQ(3u, settings.m_QualitySettings.size());
    EXPECT_EQ("", settings.m_QualitySettings[2].name);
    EXPECT_FALSE(reports.Reports().empty());

    reports.Clear();
    // A fresh object, so an empty list here cannot be confused with the three zero levels read
    // above.
    QualitySettings& huge = *Produce<QualitySettings>();
    StoredBytes().Int(2).Int(0x7FFFFFFF).Int(0).ReadInto(huge);
    EXPECT_TRUE(huge.m_QualitySettings.empty());
    EXPECT_FALSE(reports.Reports().empty());
    // The stored index 2 was read along with the huge count; with one repaired level it has to
    // become 0.
    huge.CheckConsistency();
    EXPECT_EQ(1u, huge.m_QualitySettings.size());
    EXPECT_EQ(0, huge.m_CurrentQuality);
}
}

namespace
{
// An empty stored object reads as zeros with a report, and repairs to valid values.
TEST_F(QualitySettingsTest, EmptyStoredBytesRepairToValidValues)
{
    QualitySettings& settings = *Produce<QualitySettings>();
    // Even the level count is missing and reads as 0, so the repair meets an empty list and adds
    // its single default level.
    StoredBytes().ReadInto(settings);
    settings.CheckConsistency();
    ASSERT_EQ(1u, settings.m_QualitySettings.size());
    EXPECT_EQ(0, settings.m_CurrentQuality);
}
}
