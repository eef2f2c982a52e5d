/*
 * Tests lens flares from the image layout in the texture to the entries that flare components and
 * lights keep in the shared FlareManager. An entry is added under a handle, Update fades its
 * brightness for one camera, and the tests read that brightness back by camera ID and handle.
 * Visibility depends on a raycast, which the fixture replaces with a wall it can switch on and
 * off. The manager is reached through a global accessor, so entries added by hand are recorded and
 * deleted in TearDown.
 */
#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Hits whatever lies along a ray while blocking is set; counts the rays.
    class WallRaycast : public IRaycast
    {
    public:
        // Leaves the hit record untouched and reports just whether something was in the way. The
        // count lets a test tell a flare that was rejected early from one that was tested and
        // found blocked.
        bool Raycast(const Ray&, uint32_t, RaycastServiceHit&, float) override
        {
            ++rays;
            return blocking;
        }
        bool blocking = false;
        int rays = 0;
    };

    class FlareTest : public CameraSceneTest
    {
    protected:
        // A camera at the origin looking along +z, with a flare layer.
        Camera& MakeFlareCamera()
        {
            Camera& camera = MakeCamera();
            AddComponentWithScriptClass(*camera.GetGameObjectPtr(), FlareLayer::kClassID);
            return camera;
        }
        // By default the entry sits on layer bit 1 and ignores mask 6, that is bits 2 and 4, so
        // its own layer is not ignored. The last argument, 3, is the fade speed per second that
        // the fading test relies on. The flare reference is empty, as brightness does not depend
        // on an asset here.
        int AddEntry(const Vector3f& position, uint32_t layerBit = 1, uint32_t ignore = 6)
        {
            FlareManager& manager = FlareManager::Get();
            const int handle = manager.AddFlare();
            manager.UpdateFlare(handle, PPtr<Flare>(), position, false, ColorRGBAf(1, 1, 1, 1), layerBit, ignore, 1.0f,
                                3.0f);
            handles.push_back(handle);
            return handle;
        }
        // Runs before the base TearDown, while the object world the entries were made in still
        // exists. Handles from flare components and lights are not in this list; those components
        // release their own.
        void TearDown() override
        {
            for (int handle : handles)
                FlareManager::Get().DeleteFlare(handle);
            CameraSceneTest::TearDown();
        }
        // Needs a camera with a flare layer: GetBrightness returns null for one without, and the
        // result is dereferenced unchecked.
        float Brightness(Camera& camera, int handle) const
        {
            return FlareManager::Get().GetBrightness(camera.GetInstanceID())->at(static_cast<size_t>(handle));
        }

        std::vector<int> handles;
        WallRaycast wall;
        // Holds the address of wall, so it must stay declared after it: it is then destroyed
        // first, and the interface never points at a dead object.
        ScopedModuleInterface<IRaycast> installedRaycast{GetRaycastInterface, SetRaycastInterface, &wall};
    };

    // The margins hx and hy pull a rectangle in from its cell's edges so that sampling stays off
    // the neighbouring images. In layout 0, image 4 is the right cell of the lowest row: it starts
    // at 0.5 + 0.01 and 0.75 + 0.02 and measures 0.48 by 0.21. Images 0 and 2 of layout 1 are
    // inset on their far sides only. For a negative layout the image number is added to the row
    // unchanged, so image 5 starts at 5.02.
    TEST_F(FlareTest, ImageRectangles)
    {
        struct Case
        {
            int layout;
            uint32_t image;
            Rectf expected;  // u from, row from, width, height
        };
        const float hx = 0.01f, hy = 0.02f;
        const Case cases[] = {
            {0, 0, Rectf(hx, hy, 1 - 2 * hx, 0.5f - 2 * hy)},
            {0, 4, Rectf(0.5f + hx, 0.75f + hy, 0.5f - 2 * hx, 0.25f - 2 * hy)},
            {1, 0, Rectf(0, 0, 1 - hx, 0.5f - hy)},
            {1, 2, Rectf(0, 0.75f, 0.5f - hx, 0.25f - hy)},
            {1, 3, Rectf(0.5f + hx, 0.5f + hy, 0.25f - 2 * hx, 0.125f - 2 * hy)},
            {2, 0, Rectf(hx, hy, 1 - 2 * hx, 1 - 2 * hy)},
            // Layout 3, image 3: the lower right quarter.
            {3, 3, Rectf(0.5f + hx, 0.5f + hy, 0.5f - 2 * hx, 0.5f - 2 * hy)},
            // Layouts below 0 use the whole texture.
            {-1, 0, Rectf(hx, hy, 1 - 2 * hx, 1 - 2 * hy)},
            {-7, 5, Rectf(hx, 5 + hy, 1 - 2 * hx, 1 - 2 * hy)},
        };
        for (const Case& c : cases)
        {
            const Rectf rect = Flare::GetImageRect(c.layout, c.image, hx, hy);
            EXPECT_NEAR(rect.x, c.expected.x, 1e-6f) << c.layout << " " << c.image;
            EXPECT_NEAR(rect.y, c.expected.y, 1e-6f) << c.layout << " " << c.image;
            EXPECT_NEAR(rect.width, c.expected.width, 1e-6f) << c.layout << " " << c.image;
            EXPECT_NEAR(rect.height, c.expected.height, 1e-6f) << c.layout << " " << c.image;
        }
    }

    // The slots are freed b first and then a, but handed out a first, so the lowest free index
    // wins over the one freed earliest. The brightness is read before another Update, which shows
    // that AddFlare or the deletion cleared it. As the handles come back with the same values,
    // TearDown still deletes the right entries.
    TEST_F(FlareTest, FreedSlotsAreReusedLowestFirstWithTheirBrightnessCleared)
    {
        Camera& camera = MakeFlareCamera();
        const int a = AddEntry(Vector3f(0, 0, 10));
        const int b = AddEntry(Vector3f(0, 0, 10));
        FlareManager::Get().Update(camera, 0.1f);
        EXPECT_GT(Brightness(camera, a), 0.0f);
        FlareManager& manager = FlareManager::Get();
        manager.DeleteFlare(b);
        manager.DeleteFlare(a);
        EXPECT_EQ(manager.AddFlare(), a);
        EXPECT_EQ(Brightness(camera, a), 0.0f);
        EXPECT_EQ(manager.AddFlare(), b);
    }

    // The steps build on each other. Fading in adds 3 x delta: 0.3, then 0.6, then 0.6 + 0.6 =
    // 1.2, held at 1. Fading out subtracts 1.5 x delta: 1 - 0.15 = 0.85, then 0.85 - 0.75 = 0.1,
    // and the last 0.15 would go below zero, so it stops at 0.
    TEST_F(FlareTest, FadesInAtTheFadeSpeedAndOutAtHalfOfIt)
    {
        Camera& camera = MakeFlareCamera();
        const int handle = AddEntry(Vector3f(0, 0, 10));
        struct Step
        {
            bool blocked;
            float delta;
            float expected;
        };
        const Step steps[] = {
            {false, 0.1f, 0.3f}, {false, 0.1f, 0.6f}, {false, 0.2f, 1.0f}, {false, 0.1f, 1.0f},
            {true, 0.1f, 0.85f}, {true, 0.5f, 0.1f},  {true, 0.1f, 0.0f},
        };
        for (const Step& step : steps)
        {
            wall.blocking = step.blocked;
            FlareManager::Get().Update(camera, step.delta);
            EXPECT_NEAR(Brightness(camera, handle), step.expected, 1e-5f);
        }
    }

    // Three entries stay dark for different reasons: one is far to the side, one lies past the far
    // plane, and one has its own layer in its ignore mask. Since a single ray is counted for four
    // entries, those three are turned away without a raycast.
    TEST_F(FlareTest, OutsideTheViewportIgnoredLayersAndCamerasWithoutALayer)
    {
        Camera& camera = MakeFlareCamera();
        const int aside = AddEntry(Vector3f(100, 0, 10));
        const int beyondFar = AddEntry(Vector3f(0, 0, camera.GetFar() + 10));
        const int ownLayerIgnored = AddEntry(Vector3f(0, 0, 10), 1u << 2, 1u << 2);
        const int visible = AddEntry(Vector3f(0, 0, 10));
        wall.rays = 0;
        FlareManager::Get().Update(camera, 0.1f);
        EXPECT_EQ(Brightness(camera, aside), 0.0f);
        EXPECT_EQ(Brightness(camera, beyondFar), 0.0f);
        EXPECT_EQ(Brightness(camera, ownLayerIgnored), 0.0f);
        EXPECT_GT(Brightness(camera, visible), 0.0f);
        EXPECT_EQ(wall.rays, 1) << "only flares inside the viewport cast a ray";

        // Brightness is kept per camera with a flare layer, so a plain camera has no record at
        // all, which is different from a record full of zeros.
        Camera& plain = MakeCamera();
        EXPECT_EQ(FlareManager::Get().GetBrightness(plain.GetInstanceID()), nullptr);
    }

    TEST_F(FlareTest, ACameraThatGoesTakesItsBrightnessAlong)
    {
        Camera& camera = MakeFlareCamera();
        // Copied first, because the camera is gone after the destruction below and its ID is still
        // needed for the lookup.
        const int id = camera.GetInstanceID();
        ASSERT_NE(FlareManager::Get().GetBrightness(id), nullptr);
        DestroyObjectImmediate(camera.GetGameObjectPtr());
        FlareManager::Get().RenderFlares();
        EXPECT_EQ(FlareManager::Get().GetBrightness(id), nullptr);
    }

    // The component fills its entry from the game object: layer 5 becomes bit 1 << 5, and the
    // position is that of the transform. Moving the transform reaches the entry at once, with no
    // manager update in between. Disabling frees the slot and resets the handle to -1, which is
    // why the old handle is saved first to look at the slot afterwards.
    TEST_F(FlareTest, ALensFlareKeepsItsEntry)
    {
        GameObject& gameObject = MakeGameObject({}, Vector3f(1, 2, 3), 5);
        AddComponentWithScriptClass(gameObject, LensFlare::kClassID);
        auto& flare = *static_cast<LensFlare*>(gameObject.FindComponentOfExactClass(LensFlare::kClassID));
        ASSERT_NE(flare.GetHandle(), -1);
        const FlareEntry& entry = FlareManager::Get().GetEntries().at(static_cast<size_t>(flare.GetHandle()));
        EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
        EXPECT_EQ(entry.layerBit, 1u << 5);
        EXPECT_EQ(entry.ignoreLayers, 6u);
        EXPECT_EQ(entry.fadeSpeed, 3.0f);
        gameObject.GetTransform()->SetPosition(Vector3f(4, 5, 6));
        EXPECT_EQ(FlareManager::Get().GetEntries().at(static_cast<size_t>(flare.GetHandle())).position, Vector3f(4, 5, 6));
        const int handle = flare.GetHandle();
        flare.SetEnabled(false);
        EXPECT_EQ(flare.GetHandle(), -1);
        EXPECT_FALSE(FlareManager::Get().GetEntries().at(static_cast<size_t>(handle)).used);
    }
}

namespace
{
    using LightFlareTest = FlareTest;

    // The entry appears when a flare is assigned, not when the light is created. Switching to a
    // directional light keeps the same handle but changes what position means: it now holds the
    // direction (0, 0, 1) in place of the point (1, 2, 3). Code reading an entry must therefore
    // check directional first. Disabling the light gives the slot back.
    TEST_F(LightFlareTest, ALightWithAFlareKeepsAnEntryWhileEnabled)
    {
        Flare* asset = Produce<Flare>();
        Light& light = AddLight(kLightPoint, Vector3f(1, 2, 3));
        EXPECT_EQ(light.GetFlareHandle(), -1);
        light.SetFlare(PPtr<Object>(asset->GetInstanceID()));
        const int handle = light.GetFlareHandle();
        ASSERT_NE(handle, -1);
        const FlareEntry& entry = FlareManager::Get().GetEntries().at(static_cast<size_t>(handle));
        EXPECT_EQ(entry.flare, asset->GetInstanceID());
        EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
        EXPECT_EQ(entry.ignoreLayers, 6u);
        EXPECT_FALSE(entry.directional);

        light.SetType(kLightDirectional);
        EXPECT_TRUE(FlareManager::Get().GetEntries().at(static_cast<size_t>(handle)).directional);
        EXPECT_EQ(FlareManager::Get().GetEntries().at(static_cast<size_t>(handle)).position, Vector3f(0, 0, 1));

        light.SetEnabled(false);
        EXPECT_EQ(light.GetFlareHandle(), -1);
        EXPECT_FALSE(FlareManager::Get().GetEntries().at(static_cast<size_t>(handle)).used);
    }
}
