/*
 * These tests pin down how halo entries are stored and turned into vertices. One group drives the
 * manager's list directly through add, update and delete. Another calls WriteHaloVertices on
 * hand-made entries with an identity matrix, so the entry positions can be read as view space
 * looking down negative z. The rest go through components: a Halo or a Light owns one entry while
 * it is enabled, and the tests read that entry back from the manager after each change.
 */
#include "Runtime/Camera/FlaresAndHalos/Halo.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Settings/RenderSettings.h"

#include <gtest/gtest.h>

namespace
{
    // The manager goes into the context in SetUp, before a test adds a component, because Halo and
    // Light components add their entries to the manager found there.
    class HaloTest : public CameraSceneTest
    {
    protected:
        void SetUp() override
        {
            CameraSceneTest::SetUp();
            manager = Produce<HaloManager>();
            SetManagerInContext(kHaloManager, manager);
        }

        HaloManager* manager = nullptr;
    };

    // A new handle is the last entry's handle plus one, not a running counter. Deleting 3 from 1,
    // 2, 3 lets 3 be given out again, while deleting 2 from the middle leaves 3 last, so the next
    // is 4.
    TEST_F(HaloTest, HandlesFollowTheLastEntry)
    {
        EXPECT_EQ(manager->AddHalo(), 1);
        EXPECT_EQ(manager->AddHalo(), 2);
        EXPECT_EQ(manager->AddHalo(), 3);
        manager->DeleteHalo(3);
        EXPECT_EQ(manager->AddHalo(), 3);
        manager->DeleteHalo(2);
        EXPECT_EQ(manager->AddHalo(), 4);
        // Handle 99 was not given out: deleting or updating it changes nothing, and the list stays
        // at handles 1, 3 and 4.
        manager->DeleteHalo(99);
        manager->UpdateHalo(99, ColorRGBA32(1, 2, 3, 4), 1, Vector3f(1, 1, 1), 2.0f);
        ASSERT_EQ(manager->GetHalos().size(), 3u);
        EXPECT_EQ(manager->GetHalos()[1].handle, 3) << "order kept";
        const HaloEntry& fresh = manager->GetHalos()[2];
        EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
        EXPECT_EQ(fresh.size, 1.0f);
        EXPECT_EQ(fresh.layerBit, 1u);
    }

    // With radius 1 the distance in front of the camera equals the number of radii. Nearer than
    // one radius the halo is dropped, from one to two radii its colour ramps up, and from two on
    // it is unchanged.
    TEST_F(HaloTest, FadeAndCullingByDepthSizeAndLayer)
    {
        struct Case
        {
            const char* name;
            float z;
            float size;
            uint32_t layerBit;
            bool drawn;
            ColorRGBA32 color;
        };
        const ColorRGBA32 base(200, 100, 50, 255);
        // The factor k scales each channel, alpha included, in integer steps of 1/256: at 1.5
        // radii 200 * 129 / 256 gives 100. At exactly one radius k is 1, so 255 * 1 / 256
        // truncates to 0, yet the halo still counts as drawn.
        const Case cases[] = {
            {"k = 129 at -1.5", -1.5f, 1.0f, 1, true, ColorRGBA32(200 * 129 / 256, 100 * 129 / 256, 50 * 129 / 256, 255 * 129 / 256)},
            {"k = 1 at -1.0", -1.0f, 1.0f, 1, true, ColorRGBA32(0, 0, 0, 0)},
            {"too near at -0.9", -0.9f, 1.0f, 1, false, {}},
            {"full colour from two radii", -2.0f, 1.0f, 1, true, base},
            {"behind the camera", 3.0f, 1.0f, 1, false, {}},
            {"size zero", -5.0f, 0.0f, 1, false, {}},
            {"negative size", -5.0f, -1.0f, 1, false, {}},
            {"layer outside the mask", -5.0f, 1.0f, 1u << 8, false, {}},
        };
        Matrix4x4f identity;
        identity.SetIdentity();
        for (const Case& c : cases)
        {
            const HaloEntry entry{Vector3f(0, 0, c.z), base, c.size, 1, c.layerBit};
            LineStripVertex out[HaloManager::kVerticesPerHalo] = {};
            // The mask leaves out bit 8 only, which is what rejects the last case; the return
            // value is the number of halos written.
            const int drawn = WriteHaloVertices(&entry, 1, identity, ~(1u << 8), out);
            EXPECT_EQ(drawn, c.drawn ? 1 : 0) << c.name;
            if (c.drawn)
            {
                EXPECT_EQ(out[0].color, c.color) << c.name;
            }
        }
    }

    // Each halo takes 21 vertices that alternate between the centre and the rim. The centre is
    // doubled at both ends, so the triangles joining one halo to the next in the strip have no
    // area.
    TEST_F(HaloTest, StripOfAHaloAndTheJoinToTheNext)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        const HaloEntry entries[3] = {{Vector3f(1, 2, -10), ColorRGBA32(1, 1, 1, 1), 2.0f, 1, 1},
                                      {Vector3f(0, 0, -0.5f), ColorRGBA32(1, 1, 1, 1), 2.0f, 2, 1},
                                      {Vector3f(0, 0, -10), ColorRGBA32(1, 1, 1, 1), 1.0f, 3, 1}};
        LineStripVertex out[3 * HaloManager::kVerticesPerHalo] = {};
        ASSERT_EQ(WriteHaloVertices(entries, 3, identity, ~0u, out), 2) << "the near one is skipped";
        // The centre is pulled towards the camera by 0.333 of the size, here from -10 to -9.334,
        // while the rim stays at the entry's own depth.
        const Vector3f centre(1, 2, -10 + 0.333f * 2);
        const Vector3f expected[21] = {centre, centre, Vector3f(-1, 2, -10), centre, Vector3f(-1, 0, -10), centre,
                                       Vector3f(1, 0, -10), centre, Vector3f(3, 0, -10), centre, Vector3f(3, 2, -10),
                                       centre, Vector3f(3, 4, -10), centre, Vector3f(1, 4, -10), centre,
                                       Vector3f(-1, 4, -10), centre, Vector3f(-1, 2, -10), centre, centre};
        for (int i = 0; i < 21; ++i)
        {
            EXPECT_NEAR(out[i].position.x, expected[i].x, 1e-5f) << i;
            EXPECT_NEAR(out[i].position.y, expected[i].y, 1e-5f) << i;
            EXPECT_NEAR(out[i].position.z, expected[i].z, 1e-5f) << i;
        }
        // The texture coordinates run from 0 to 1 across the square of twice the size: vertex 4 is
        // the corner (-1, 0) and gets (0, 0), vertex 12 the opposite corner (3, 4) and gets (1,
        // 1).
        EXPECT_EQ(out[0].uv, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(out[2].uv, Vector2f(0, 0.5f));
        EXPECT_EQ(out[4].uv, Vector2f(0, 0));
        EXPECT_EQ(out[12].uv, Vector2f(1, 1));
        // The skipped second entry leaves no gap: the third starts at vertex 21, directly after
        // the first.
        EXPECT_NEAR(out[21].position.z, -10 + 0.333f, 1e-5f) << "the next halo starts with its centre";
    }

    TEST_F(HaloTest, AHaloComponentKeepsItsEntry)
    {
        GameObject& gameObject = MakeGameObject({}, Vector3f(1, 2, 3), 4);
        AddComponentWithScriptClass(gameObject, Halo::kClassID);
        auto& halo = *static_cast<Halo*>(gameObject.FindComponentOfExactClass(Halo::kClassID));
        ASSERT_EQ(manager->GetHalos().size(), 1u);
        EXPECT_EQ(halo.GetHandle(), 1);
        EXPECT_EQ(manager->GetHalos()[0].position, Vector3f(1, 2, 3));
        EXPECT_EQ(manager->GetHalos()[0].color, ColorRGBA32(128, 128, 128, 255));
        EXPECT_EQ(manager->GetHalos()[0].size, 5.0f);
        EXPECT_EQ(manager->GetHalos()[0].layerBit, 1u << 4);

        gameObject.GetTransform()->SetPosition(Vector3f(4, 5, 6));
        EXPECT_EQ(manager->GetHalos()[0].position, Vector3f(4, 5, 6));

        halo.SetEnabled(false);
        EXPECT_TRUE(manager->GetHalos().empty());
        // Handle 0 means that the component has no entry; handles given out start at 1.
        EXPECT_EQ(halo.GetHandle(), 0);
    }

    // The halo lies at z 5 with full colour, but no halo shader was made here, so neither value of
    // the second argument may lead to a device call.
    TEST_F(HaloTest, NothingDrawsWithoutTheShaderOrUnderAReplacementShader)
    {
        Camera& camera = MakeCamera();
        const int handle = manager->AddHalo();
        manager->UpdateHalo(handle, ColorRGBA32(255, 255, 255, 255), 1, Vector3f(0, 0, 5), 1.0f);
        device.ClearCalls();
        manager->Render(camera, true);
        manager->Render(camera, false);
        EXPECT_TRUE(device.GetCalls().empty());
    }
}

namespace
{
    using LightHaloTest = HaloTest;

    // The light's halo: colour times halo strength, intensity and alpha; size the strength times the range.
    TEST_F(LightHaloTest, ALightWithAHaloKeepsAnEntryWhileEnabled)
    {
        Light& light = AddLight(kLightPoint, Vector3f(1, 2, 3));
        EXPECT_TRUE(manager->GetHalos().empty()) << "no halo unless asked";
        light.SetDrawHalo(true);
        ASSERT_EQ(manager->GetHalos().size(), 1u);
        EXPECT_EQ(light.GetHaloHandle(), 1);
        const HaloEntry& entry = manager->GetHalos()[0];
        EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
        // Half strength turns 255 into 128. Doubling the intensity below brings it to 255, alpha
        // included.
        EXPECT_EQ(entry.color, ColorRGBA32(128, 128, 128, 128));
        EXPECT_EQ(entry.size, 5.0f);

        light.SetIntensity(2.0f);
        EXPECT_EQ(manager->GetHalos()[0].color, ColorRGBA32(255, 255, 255, 255));
        light.SetEnabled(false);
        EXPECT_TRUE(manager->GetHalos().empty());
        EXPECT_EQ(light.GetHaloHandle(), 0);
        light.SetEnabled(true);
        EXPECT_EQ(manager->GetHalos().size(), 1u);
        light.SetDrawHalo(false);
        EXPECT_TRUE(manager->GetHalos().empty());
    }

    // Loading the level's render settings brings every light's halo to the new halo strength; a load that
    // only checks (bit 0) leaves them.
    TEST_F(LightHaloTest, RenderSettingsLoadUpdatesTheLightsHalos)
    {
        auto* settings = Produce<RenderSettings>();
        settings->ResetToDefaults();
        SetManagerInContext(kRenderSettings, settings);
        Light& light = AddLight(kLightPoint, Vector3f(1, 2, 3));
        light.SetDrawHalo(true);
        ASSERT_EQ(manager->GetHalos().size(), 1u);
        EXPECT_EQ(manager->GetHalos()[0].size, 5.0f);
        settings->SetHaloStrength(0.25f);
        settings->PostLoad(1);
        EXPECT_EQ(manager->GetHalos()[0].size, 5.0f);
        settings->PostLoad(0);
        // Size is strength times range: 0.25 * 10 = 2.5, where the earlier 5 came from a strength
        // of 0.5.
        EXPECT_EQ(manager->GetHalos()[0].size, 2.5f);
        SetManagerInContext(kRenderSettings, nullptr);
    }
}
