/*
 * Checks how a projector chooses its render queue, which renderers it draws again, what matrices
 * it hands to its shader and how it repairs its settings. The fixture attaches a projector
 * component to a new game object; a test then reads the projector directly or renders a camera and
 * inspects the draws recorded in the frame. Draws are compared as text, a colour followed by a
 * depth. In the rendering test the projector's material is green and the scene quads are red,
 * which is how its draws are told apart from theirs.
 */
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Runtime/Camera/Rendering/Projector.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    const char* const kProjectedGreen = "(0 1 0 1)";

    class ProjectorTest : public FrameTest
    {
    protected:
        // The material is set while the component is disabled, and enabling it afterwards
        // registers it under the queue that belongs to that material. A null material is accepted
        // too.
        Projector& MakeProjector(Material* material, const Vector3f& position = Vector3f(0, 0, 0))
        {
            GameObject& gameObject = MakeGameObject({}, position);
            AddComponentWithScriptClass(gameObject, Projector::kClassID);
            auto& projector = *static_cast<Projector*>(gameObject.FindComponentOfExactClass(Projector::kClassID));
            projector.SetEnabled(false);
            projector.SetMaterial(PPtr<Material>(material));
            projector.SetEnabled(true);
            return projector;
        }
        // At(kProjectedGreen, 5) gives "(0 1 0 1)@5", the form in which the frame lists a draw.
        static std::string At(const char* color, int z) { return std::string(color) + "@" + std::to_string(z); }
        // The projector's draws of the last frame, after the scene's own.
        std::vector<std::string> ProjectedDraws() const
        {
            std::vector<std::string> draws = frame.Draws(), projected;
            size_t firstProjected = draws.size();
            for (size_t i = 0; i < draws.size(); ++i)
                if (draws[i].starts_with(kProjectedGreen))
                {
                    projected.push_back(draws[i]);
                    firstProjected = std::min(firstProjected, i);
                }
            // The projected draws must form the tail of the list. With four draws of which one is
            // projected, the first must sit at index 3; a scene draw after it would make the index
            // smaller than size minus count.
            EXPECT_EQ(firstProjected, projected.empty() ? draws.size() : draws.size() - projected.size());
            return projected;
        }
    };

    TEST_F(ProjectorTest, QueueComesFromTheMaterialWithGeometryMovedPastTheOpaqueRange)
    {
        struct Case
        {
            const char* tags;
            bool material;
            int queue;
        };
        // Without a queue tag, or without a material, the queue is 2501, one past 2500. An
        // explicit Geometry+100 stays at 2100, so lying in the opaque range is not by itself a
        // reason to be moved.
        const Case cases[] = {
            {"", true, 2501},
            {"Tags { \"Queue\"=\"Transparent\" }", true, 3000},
            {"Tags { \"Queue\"=\"Geometry+100\" }", true, 2100},
            {"", false, 2501},
        };
        for (const Case& c : cases)
        {
            Material* material = c.material ? NewMaterial(ColorShader("0, 1, 0, 1", c.tags)) : nullptr;
            Projector& projector = MakeProjector(material);
            EXPECT_EQ(projector.GetRenderQueue(), c.queue) << c.tags;
            const RenderManager::CameraRenderables& renderables = GetRenderManager().GetCameraRenderables();
            int found = 0;
            // The search is by address rather than by queue, so an entry left under another queue
            // would fail the comparison and also raise the count above one.
            for (const auto& [queue, renderable] : renderables)
                if (renderable == &projector)
                {
                    EXPECT_EQ(queue, c.queue) << c.tags;
                    ++found;
                }
            EXPECT_EQ(found, 1) << "re-enabling replaces the entry";
            projector.SetEnabled(false);
        }
    }

    TEST_F(ProjectorTest, RedrawsTheVisibleRenderersInsideItsFrustumExceptIgnoredLayers)
    {
        Camera& camera = MakeCamera();
        MakeQuadWith(NewMaterial(ColorShader("1, 0, 0, 1")), Vector3f(0, 0, 5));
        MakeQuadWith(NewMaterial(ColorShader("1, 0, 0, 1")), Vector3f(0, 0, 6), 8);
        MakeQuadWith(NewMaterial(ColorShader("1, 0, 0, 1")), Vector3f(2, 0, 7));
        Projector& projector = MakeProjector(NewMaterial(ColorShader("0, 1, 0, 1")));
        // A field of view of 10 degrees reaches about 7 * tan(5°) = 0.61 from the axis at z = 7,
        // so the quad at x = 2 is outside and gets no projection.
        projector.SetFieldOfView(10.0f);
        projector.SetIgnoreLayers(1u << 8);
        RenderCamera(camera);
        // Three scene quads plus one projected draw, on the quad at z = 5.
        EXPECT_EQ(frame.Draws().size(), 4u);
        EXPECT_EQ(ProjectedDraws(), (std::vector<std::string>{At(kProjectedGreen, 5)}));

        // Without the ignored layer the quad on layer 8 is projected on as well.
        projector.SetIgnoreLayers(0);
        RenderCamera(camera);
        EXPECT_EQ(ProjectedDraws(), (std::vector<std::string>{At(kProjectedGreen, 5), At(kProjectedGreen, 6)}));

        // A camera that does not see the projector's layer draws no projection.
        projector.GetGameObjectPtr()->SetLayer(3);
        // Only bit 3 is cleared, so the scene quads, on other layers, are still drawn and make up
        // the three draws.
        camera.SetCullingMask(~(1u << 3));
        RenderCamera(camera);
        EXPECT_EQ(frame.Draws().size(), 3u);
        EXPECT_TRUE(ProjectedDraws().empty());
    }

    TEST_F(ProjectorTest, ShaderMatricesMapTheFrustumToTextureSpaceAndDepth)
    {
        // The projector sits unrotated at the origin, so the points below are the same in world
        // space and in its own space.
        Projector& projector = MakeProjector(nullptr);
        projector.SetOrthographic(true);
        projector.SetOrthographicSize(2.0f);
        projector.SetClipPlanes(1.0f, 11.0f);
        Matrix4x4f uv, distance, clip, culling;
        projector.GetProjectorMatrices(uv, distance, clip, culling);
        // A point in front of the projector on its axis lands in the texture's middle.
        const Vector3f centre = uv.MultiplyPoint3(Vector3f(0, 0, 6));
        EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
        // Distance is measured from the projector itself and divided by the far plane: 5.5 / 11 =
        // 0.5. The clip matrix measures from the near plane, (z - 1) / (11 - 1), so it runs from 0
        // at z = 1 to 1 at z = 11.
        EXPECT_NEAR(distance.MultiplyPoint3(Vector3f(0, 0, 5.5f)).x, 0.5f, 1e-5f);
        EXPECT_NEAR(clip.MultiplyPoint3(Vector3f(0, 0, 1)).x, 0.0f, 1e-5f);
        EXPECT_NEAR(clip.MultiplyPoint3(Vector3f(0, 0, 11)).x, 1.0f, 1e-5f);
    }

    TEST_F(ProjectorTest, RepairsAndFormerFieldNames)
    {
        struct Case
        {
            bool orthographic;
            float nearPlane, farPlane;
            float expectedNear, expectedFar;
        };
        // In perspective the near plane is raised to 0.01 and the far plane kept at least 0.01
        // beyond it. An orthographic projector may have its far plane on either side of the near
        // one, but 0.01 away: 5 becomes 5.01 and 4.995 becomes 4.99.
        const Case cases[] = {
            {false, 0.0f, 0.005f, 0.01f, 0.02f},
            {true, 5.0f, 5.0f, 5.0f, 5.01f},
            {true, 5.0f, 4.995f, 5.0f, 4.99f},
            {false, 1.0f, 50.0f, 1.0f, 50.0f},
        };
        Projector& projector = MakeProjector(nullptr);
        for (const Case& c : cases)
        {
            projector.SetOrthographic(c.orthographic);
            projector.SetClipPlanes(c.nearPlane, c.farPlane);
            projector.CheckConsistency();
            EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.expectedNear);
            EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.expectedFar);
        }
        projector.SetFieldOfView(0.0f);
        projector.SetAspectRatio(-1e-12f);
        projector.CheckConsistency();
        // Values too close to zero are pushed out to 1e-8 with their sign kept; an exact zero
        // becomes positive.
        EXPECT_EQ(projector.GetFieldOfView(), 1e-8f);
        EXPECT_EQ(projector.GetAspectRatio(), -1e-8f);

        auto former = [](const char* field) {
            const std::vector<const char*> names = GetFormerFieldNames("Projector", field);
            // Copied into strings so that the comparisons below look at the text and not at the
            // pointers.
            return std::vector<std::string>(names.begin(), names.end());
        };
        EXPECT_EQ(former("m_Orthographic"), (std::vector<std::string>{"m_IsOrthoGraphic"}));
        EXPECT_EQ(former("m_OrthographicSize"), (std::vector<std::string>{"m_OrthoGraphicSize"}));
    }
}
