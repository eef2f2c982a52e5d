/*
 * Draws line and trail renderers into a recording device and checks the calls, vertices and stored
 * bytes that come out. The shared fixture supplies a clock, a delayed call queue and a camera hook
 * that stays installed for the whole test. Lines take their points from SetPositions and can be
 * rendered at once; trails gather points during the bounds update pass, so their tests set the
 * clock, move the object and run that pass before looking at anything. Vertices are read back from
 * the chunk bytes the device kept, two to a point.
 */
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Particles/LineRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The camera that the strips are drawn for: the identity view unless a test sets another.
    Matrix4x4f& StripCameraMatrix()
    {
        // The matrix lives in a static because the camera hook is a plain function with no
        // argument to carry it. It therefore outlasts a test, and SetUp has to put the identity
        // back each time.
        static Matrix4x4f matrix;
        return matrix;
    }
    bool StripCamera(Matrix4x4f& worldToCamera)
    {
        // Returning true reports that there is a camera; the test without one installs a null hook
        // instead of returning false here.
        worldToCamera = StripCameraMatrix();
        return true;
    }

    class StripRendererTest : public RendererTest
    {
    protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            StripCameraMatrix().SetIdentity();
            time = Produce<TimeManager>();
            SetManagerInContext(kTimeManager, time);
            delayedCalls = Produce<DelayedCallManager>();
            SetManagerInContext(kDelayedCallManager, delayedCalls);
        }
        void AddTestClasses() override
        {
            LineRenderer::AddToClassRegistry();
            TrailRenderer::AddToClassRegistry();
        }

        // Makes an object whose component list is just T and returns that component. Pass owner
        // when the test has to move the object or needs its instance ID; the lookup result is
        // dereferenced unchecked, so T must be a registered class.
        template<class T>
        T& NewStripRenderer(GameObject** owner = nullptr)
        {
            GameObject& gameObject = MakeGameObject({T::kClassID});
            if (owner != nullptr)
                *owner = &gameObject;
            return *static_cast<T*>(gameObject.FindComponentOfExactClass(T::kClassID));
        }
        std::vector<LineStripVertex> ChunkVertices() const
        {
            const std::vector<uint8_t>& bytes = device.GetChunkVertices();
            // The division rounds down, so an incomplete vertex at the end of the bytes would be
            // dropped, and an empty chunk gives an empty vector. Callers check the size before
            // they index where the count is in question.
            std::vector<LineStripVertex> vertices(bytes.size() / sizeof(LineStripVertex));
            // Copied rather than cast, since a byte vector gives no right to read its storage as
            // vertex objects.
            std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(LineStripVertex));
            return vertices;
        }
        ChannelAssignments StripChannels() const
        {
            return Channels({{kChannelVertex, kVertexCompVertex}, {kChannelColor, kVertexCompColor},
                             {kChannelTexCoord0, kVertexCompTexCoord0}});
        }
        // One frame: the clock at t, the object at x along the x axis, then the renderer update pass.
        void Frame(GameObject& gameObject, double t, float x)
        {
            // Clock and position must both be set before the update pass, because that pass stamps
            // a new trail point with the current time and place.
            time->SetFrameTime(t);
            gameObject.GetTransform()->SetPosition(Vector3f(x, 0, 0));
            Renderer::UpdateAllSceneBounds();
        }

        ScopedInstall<CurrentCameraWorldToCamera> installedCamera{gCurrentCameraWorldToCamera, &StripCamera};
        TimeManager* time = nullptr;
        DelayedCallManager* delayedCalls = nullptr;
    };

    using LineRendererTest = StripRendererTest;
    using TrailRendererTest = StripRendererTest;

    // With the identity view and a segment along x, the ribbon's width lies along y. The default
    // width of 1 puts the two sides at +0.5 and -0.5.
    TEST_F(LineRendererTest, AHorizontalSegmentBecomesFourVerticesHalfAWidthAboveAndBelow)
    {
        LineRenderer& line = NewStripRenderer<LineRenderer>();
        line.ResetToDefaults();
        const Vector3f points[2] = {Vector3f(-1, 0, 5), Vector3f(1, 0, 5)};
        line.SetPositions(points, 2);
        line.Render(0, StripChannels());

        const std::vector<std::string> calls = device.GetCallTexts();
        ASSERT_GE(calls.size(), 4u);
        // The second number is the vertex count: two points give 4 here, and 400 points give 800
        // in the long line test.
        EXPECT_EQ(calls[0], "DynamicVBO.BeginChunk(13, 4, 0, 1)");
        EXPECT_EQ(calls[1], "DynamicVBO.EndChunk(4, 0)");
        EXPECT_EQ(calls[2], "SetWorldMatrix(matrix)");
        // Checked from the back because other device calls may stand between the world matrix and
        // the draw. The chunk is closed well before it is drawn.
        EXPECT_EQ(calls.back(), "DynamicVBO.DrawChunk(4, 0, 1)");

        struct Expected
        {
            Vector3f position;
            Vector2f uv;
        };
        // Vertices come in pairs, point i owning 2i (upper, v = 1) and 2i + 1 (lower, v = 0). The
        // u coordinate runs from 0 at the first point to 1 at the last.
        const Expected expected[4] = {{Vector3f(-1, 0.5f, 5), Vector2f(0, 1)}, {Vector3f(-1, -0.5f, 5), Vector2f(0, 0)},
                                      {Vector3f(1, 0.5f, 5), Vector2f(1, 1)}, {Vector3f(1, -0.5f, 5), Vector2f(1, 0)}};
        const std::vector<LineStripVertex> vertices = ChunkVertices();
        ASSERT_GE(vertices.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(vertices[i].position.x, expected[i].position.x, 1e-5f) << i;
            EXPECT_NEAR(vertices[i].position.y, expected[i].position.y, 1e-5f) << i;
            EXPECT_NEAR(vertices[i].position.z, expected[i].position.z, 1e-5f) << i;
            EXPECT_EQ(vertices[i].uv.x, expected[i].uv.x) << i;
            EXPECT_EQ(vertices[i].uv.y, expected[i].uv.y) << i;
            EXPECT_EQ(vertices[i].color, ColorRGBA32(255, 255, 255, 255)) << i;
        }
    }

    TEST_F(LineRendererTest, ColoursWidthsAndDegenerateSegments)
    {
        struct Case
        {
            const char* name;
            std::vector<Vector3f> points;
            ColorRGBA32 start, end;
            int vertex;          // the vertex looked at
            ColorRGBA32 color;   // its colour
            float offsetY;       // its y minus the point's y
        };
        // Vertex 2 is the upper side of point 1, halfway along: 255 mixed evenly with 0 is 127.5
        // and is expected as 128. Vertex 5 is the lower side of point 2, hence the offset of -0.5.
        const Case cases[] = {
            {"middle of red to blue", {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)},
             ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), 2, ColorRGBA32(128, 0, 128, 255), 0.5f},
            {"end colour at the last point", {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)},
             ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), 5, ColorRGBA32(0, 0, 255, 255), -0.5f},
            // Pointing at the camera: no side direction, the ribbon collapses.
            {"segment along the view", {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}, ColorRGBA32(255, 255, 255, 255),
             ColorRGBA32(255, 255, 255, 255), 1, ColorRGBA32(255, 255, 255, 255), 0.0f},
        };
        for (const Case& c : cases)
        {
            LineRenderer& line = NewStripRenderer<LineRenderer>();
            line.SetPositions(c.points.data(), static_cast<int>(c.points.size()));
            line.SetColors(c.start, c.end);
            // Clears what the previous case recorded, so that the vertices read below come from
            // this line alone.
            device.Reset();
            line.Render(0, StripChannels());
            const std::vector<LineStripVertex> vertices = ChunkVertices();
            ASSERT_GT(vertices.size(), static_cast<size_t>(c.vertex)) << c.name;
            EXPECT_EQ(vertices[c.vertex].color, c.color) << c.name;
            // c.vertex / 2 leads from a vertex back to its point: 5 / 2 = 2, the third one.
            EXPECT_NEAR(vertices[c.vertex].position.y - c.points[c.vertex / 2].y, c.offsetY, 1e-5f) << c.name;
        }
    }

    // Two separate conditions keep Render from touching the device: fewer than two points, which
    // also shows as GetVisible being false, and no camera hook to orient the ribbon.
    TEST_F(LineRendererTest, DrawsNothingWithoutTwoPointsOrACamera)
    {
        EXPECT_FALSE(Produce<LineRenderer>()->GetVisible()) << "a new line starts invisible";
        LineRenderer& line = NewStripRenderer<LineRenderer>();
        const Vector3f one(1, 2, 3);
        line.SetPositions(&one, 1);
        EXPECT_FALSE(line.GetVisible());
        line.Render(0, StripChannels());
        EXPECT_TRUE(device.GetCalls().empty());

        // The default points make a line that is visible but runs straight along the view. Such a
        // segment still produces vertices when a camera exists, so the empty call list below is
        // due to the missing hook.
        line.ResetToDefaults();
        EXPECT_TRUE(line.GetVisible());
        EXPECT_EQ(line.GetPositions(), (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(0, 0, 1)}));
        {
            // The inner block limits the null hook to this one render.
            ScopedInstall<CurrentCameraWorldToCamera> noCamera{gCurrentCameraWorldToCamera, nullptr};
            line.Render(0, StripChannels());
            EXPECT_TRUE(device.GetCalls().empty());
        }
    }

    TEST_F(LineRendererTest, LongLinesAndLocalSpacePoints)
    {
        // More points than the stack staging holds.
        LineRenderer& line = NewStripRenderer<LineRenderer>();
        std::vector<Vector3f> points;
        for (int i = 0; i < 400; ++i)
            points.push_back(Vector3f(float(i) * 0.01f, 0, 5));
        line.SetPositions(points.data(), 400);
        line.Render(0, StripChannels());
        EXPECT_EQ(device.GetCallTexts().front(), "DynamicVBO.BeginChunk(13, 800, 0, 1)");
        // Vertex 799 is 2 * 399 + 1, the lower side of the last point, whose x is 399 * 0.01 =
        // 3.99.
        EXPECT_NEAR(ChunkVertices()[799].position.x, 3.99f, 1e-4f);

        // Local points go through the transform; the local box is the points' box.
        GameObject* owner = nullptr;
        LineRenderer& local = NewStripRenderer<LineRenderer>(&owner);
        owner->GetTransform()->SetPosition(Vector3f(0, 0, 10));
        const Vector3f two[2] = {Vector3f(-1, 0, 0), Vector3f(1, 2, 0)};
        local.SetPositions(two, 2);
        local.SetUseWorldSpace(false);
        device.Reset();
        local.Render(0, StripChannels());
        // The first point has local z 0 and the object sits at z 10, so the emitted vertex is
        // already in world space.
        EXPECT_NEAR(ChunkVertices()[0].position.z, 10.0f, 1e-5f);
        const TransformInfo& info = local.GetTransformInfo();
        // The points span x from -1 to 1 and y from 0 to 2, giving centre (0, 1, 0) and extents
        // (1, 1, 0). The ribbon's width is not part of this box.
        EXPECT_EQ(info.localAABB.m_Center, Vector3f(0, 1, 0));
        EXPECT_EQ(info.localAABB.m_Extents, Vector3f(1, 1, 0));
        EXPECT_EQ(info.worldAABB.m_Center, Vector3f(0, 1, 10));

        // World points: the world box is the points' box.
        local.SetUseWorldSpace(true);
        EXPECT_EQ(local.GetTransformInfo().worldAABB.m_Center, Vector3f(0, 1, 0));
        // Here the local box is derived from the world one by undoing the transform: z 0 minus the
        // object's z 10 gives -10. Both boxes follow the switch of space without an update pass in
        // between.
        EXPECT_EQ(local.GetTransformInfo().localAABB.m_Center, Vector3f(0, 1, -10));
    }

    // Pins the byte layout of a stored line, then reads it back into a second renderer. Changing
    // the order or width of a field breaks the comparison, as it would break data already saved.
    TEST_F(LineRendererTest, StoredFormAndTheFormerFieldName)
    {
        LineRenderer& line = NewStripRenderer<LineRenderer>();
        const Vector3f points[3] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
        line.SetPositions(points, 3);
        line.SetWidths(0.5f, 2.0f);
        line.SetColors(ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8));
        line.SetUseWorldSpace(false);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(line);
        ByteStream tail;
        tail.U32(3);
        for (const Vector3f& p : points)
            tail.F32(p.x).F32(p.y).F32(p.z);
        // Colours are stored as little-endian words with red in the lowest byte, so (1, 2, 3, 4)
        // becomes 0x04030201. The flag takes one byte and is then padded to the alignment.
        tail.F32(0.5f).F32(2.0f).U32(0x04030201u).U32(0x08070605u).U8(0).Align();
        // Only the end of the stream is compared, as the bytes in front of the line's own fields
        // vary with what precedes them. Without this size check the subtraction below could step
        // before the beginning.
        ASSERT_GE(bytes.size(), tail.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.bytes.size()), bytes.end()), tail.bytes);

        LineRenderer& read = NewStripRenderer<LineRenderer>();
        ReadObjectFromBytes(read, bytes);
        read.PostLoad(0);
        EXPECT_TRUE(read.GetVisible()) << "loaded with three points";
        EXPECT_EQ(read.GetPositions().size(), 3u);
        EXPECT_EQ(read.GetEndWidth(), 2.0f);
        EXPECT_EQ(read.GetEndColor(), ColorRGBA32(5, 6, 7, 8));
        EXPECT_FALSE(read.GetUseWorldSpace());

        // Data saved under the older field name still finds its way to m_UseWorldSpace through
        // this list.
        const std::vector<const char*> former = GetFormerFieldNames("LineRenderer", "m_UseWorldSpace");
        ASSERT_EQ(former.size(), 1u);
        EXPECT_STREQ(former[0], "m_WorldSpace");
    }

    // A position counts 65536 to each step between neighbouring colours, so the upper bits select
    // the colour and the lower 16 bits the mix. Position 32768 is halfway from black to red:
    // 127.5, rounded down to 127.
    TEST_F(TrailRendererTest, ColoursAlongTheTrail)
    {
        const ColorRGBA32 colors[5] = {ColorRGBA32(0, 0, 0, 255), ColorRGBA32(255, 0, 0, 255),
                                       ColorRGBA32(255, 255, 0, 255), ColorRGBA32(255, 255, 255, 255),
                                       ColorRGBA32(255, 255, 255, 0)};
        struct Case
        {
            uint32_t position;
            ColorRGBA32 expected;
        };
        // Five colours make four steps, which end at 4 * 65536 = 262144. The largest position used
        // is one less, so the colour after the selected one still exists.
        const Case cases[] = {
            {0, ColorRGBA32(0, 0, 0, 255)},
            {65536, ColorRGBA32(255, 0, 0, 255)},
            {32768, ColorRGBA32(127, 0, 0, 255)},
            {196608 + 32768, ColorRGBA32(255, 255, 255, 127)},
            // At the oldest point: colour 3 mixed 255/256 of the way to colour 4 (the step rounds down).
            {262143, ColorRGBA32(255, 255, 255, 0)},
        };
        for (const Case& c : cases)
            EXPECT_EQ(EvaluateTrailColor(colors, c.position), c.expected) << c.position;
    }

    // The object stands at x = 0, 0.06, 0.12, 0.18, 0.24 and 0.30. Measured from the last stored
    // point, the 0.1 minimum is passed at 0.12 and again at 0.24; the final 0.30 is only 0.06
    // further on.
    TEST_F(TrailRendererTest, APointEverySecondFrameAtSixHundredthsWithMinimumATenth)
    {
        GameObject* owner = nullptr;
        TrailRenderer& trail = NewStripRenderer<TrailRenderer>(&owner);
        trail.ResetToDefaults();
        for (int frame = 0; frame < 6; ++frame)
            Frame(*owner, frame * 0.1, frame * 0.06f);
        // Points are kept newest first, with the times in the same order: index 0 is x = 0.24,
        // taken in frame 4 at 0.4.
        ASSERT_EQ(trail.GetPoints().size(), 3u);
        EXPECT_NEAR(trail.GetPoints()[0].x, 0.24f, 1e-6f);
        EXPECT_NEAR(trail.GetPoints()[2].x, 0.0f, 1e-6f);
        EXPECT_NEAR(trail.GetPointTimes()[0], 0.4f, 1e-6f);
        EXPECT_TRUE(trail.HadTrail());
        EXPECT_FALSE(trail.HasMoved());

        // A step of exactly the minimum distance adds nothing.
        GameObject* other = nullptr;
        TrailRenderer& exact = NewStripRenderer<TrailRenderer>(&other);
        exact.ResetToDefaults();
        // A quarter is exact in binary, so the step below equals the minimum without rounding
        // error. With 0.1 the comparison could fall either way.
        exact.SetMinVertexDistance(0.25f);
        Frame(*other, 0.0, 0.0f);
        Frame(*other, 0.1, 0.25f);
        EXPECT_EQ(exact.GetPoints().size(), 1u);
        // The bounds grew by half the wider width around the newest point, which stayed at the origin.
        EXPECT_EQ(exact.GetTrailBounds().m_Max, Vector3f(0.5f, 0.5f, 0.5f));
    }

    TEST_F(TrailRendererTest, DrawsFromTheObjectToTheOldestPointUntilThePointsExpire)
    {
        GameObject* owner = nullptr;
        TrailRenderer& trail = NewStripRenderer<TrailRenderer>(&owner);
        trail.ResetToDefaults();
        trail.SetTime(1.0f);
        Frame(*owner, 0.0, 0.0f);
        Frame(*owner, 0.1, 1.0f);
        // Points at x = 0 (time 0) and x = 1 (time 0.1), newest first.
        ASSERT_EQ(trail.GetPoints().size(), 2u);
        // Moved a little since, not far enough for a point: the ribbon still starts at the object.
        owner->GetTransform()->SetPosition(Vector3f(1.05f, 0, 0));
        trail.Render(0, StripChannels());
        const std::vector<std::string> calls = device.GetCallTexts();
        ASSERT_FALSE(calls.empty());
        // Four vertices rather than six: the object's present position takes the place of the
        // newest point instead of adding a third.
        EXPECT_EQ(calls.front(), "DynamicVBO.BeginChunk(13, 4, 0, 1)");
        const std::vector<LineStripVertex> vertices = ChunkVertices();
        EXPECT_NEAR(vertices[0].position.x, 1.05f, 1e-6f);
        EXPECT_NEAR(vertices[2].position.x, 0.0f, 1e-6f);
        EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 255, 255, 255));
        EXPECT_EQ(vertices[2].color.a, 0) << "the tail fades out";
        // The object is at 1.05 and half the width is 0.5, which gives 1.55.
        EXPECT_NEAR(trail.GetTrailBounds().m_Max.x, 1.55f, 1e-6f) << "the drawn box replaces the stored one";

        // At rest: the points go once they are older than m_Time.
        time->SetFrameTime(1.05);
        Renderer::UpdateAllSceneBounds();
        EXPECT_EQ(trail.GetPoints().size(), 1u);
        time->SetFrameTime(1.2);
        Renderer::UpdateAllSceneBounds();
        EXPECT_TRUE(trail.GetPoints().empty());
        device.Reset();
        trail.Render(0, StripChannels());
        EXPECT_TRUE(device.GetCalls().empty());
    }

    // Two objects share the settings and differ in movement. The one that never had a trail must
    // survive, or an object would vanish before it first moved.
    TEST_F(TrailRendererTest, AutodestructOnlyOnceATrailHasFaded)
    {
        GameObject* still = nullptr;
        TrailRenderer& resting = NewStripRenderer<TrailRenderer>(&still);
        resting.ResetToDefaults();
        resting.SetAutodestruct(true);
        resting.SetTime(0.5f);
        GameObject* mover = nullptr;
        TrailRenderer& moving = NewStripRenderer<TrailRenderer>(&mover);
        moving.ResetToDefaults();
        moving.SetAutodestruct(true);
        moving.SetTime(0.5f);
        // The IDs are taken now because the mover is destroyed below, after which its references
        // may no longer be used.
        const int stillID = still->GetInstanceID(), moverID = mover->GetInstanceID();

        Frame(*mover, 0.0, 0.0f);
        Frame(*mover, 0.1, 1.0f);
        EXPECT_TRUE(moving.HadTrail());
        // Both points are older than 0.5 well before the loop ends, so several passes run with an
        // empty trail and the destruction must still be queued just once.
        for (double t = 0.2; t < 1.0; t += 0.1)
        {
            time->SetFrameTime(t);
            Renderer::UpdateAllSceneBounds();
        }
        EXPECT_FALSE(resting.HadTrail());
        ASSERT_EQ(delayedCalls->GetCallCount(), 1u);
        // The destruction waits in the queue until this call, so the object is not deleted in the
        // middle of the renderer update pass.
        delayedCalls->Update(DelayedCallManager::kAfterUpdateLists);
        EXPECT_EQ(FindObjectInRegistry(moverID), nullptr);
        EXPECT_NE(FindObjectInRegistry(stillID), nullptr);
    }

    // The gathered points are run-time state and have no place in the stored bytes: the
    // autodestruct flag and its padding end the stream.
    TEST_F(TrailRendererTest, StoredFormWithoutPoints)
    {
        GameObject* owner = nullptr;
        TrailRenderer& trail = NewStripRenderer<TrailRenderer>(&owner);
        trail.ResetToDefaults();
        trail.SetWidths(0.25f, 0.75f);
        trail.SetColor(2, ColorRGBA32(9, 8, 7, 6));
        trail.SetAutodestruct(true);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(trail);
        ByteStream tail;
        // In order: time, start and end width, five colours, minimum vertex distance,
        // autodestruct. The default last colour is white with alpha 0, which is why a trail fades
        // towards its tail.
        tail.F32(5.0f).F32(0.25f).F32(0.75f).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0x06070809u).U32(0xFFFFFFFFu)
            .U32(0x00FFFFFFu).F32(0.1f).U8(1).Align();
        ASSERT_GE(bytes.size(), tail.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.bytes.size()), bytes.end()), tail.bytes);

        TrailRenderer& read = NewStripRenderer<TrailRenderer>();
        ReadObjectFromBytes(read, bytes);
        EXPECT_EQ(read.GetColor(2), ColorRGBA32(9, 8, 7, 6));
        EXPECT_EQ(read.GetEndWidth(), 0.75f);
        EXPECT_TRUE(read.GetAutodestruct());
        EXPECT_TRUE(read.GetPoints().empty());
    }
}
