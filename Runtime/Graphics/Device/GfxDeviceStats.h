#pragma once
#include <cstdint>

// Per-frame draw statistics. Every device keeps two: the live record that draw operations update
// and the reported one that readers see once a frame is complete.
class GfxDeviceStats
{
public:
    struct DrawStats
    {
        int64_t calls = 0;
        int64_t triangles = 0;
        int64_t primitives = 0; // the second primitive counter: every draw adds to both
        int64_t vertices = 0;
        int64_t vertexUploads = 0;
        int64_t vertexUploadBytes = 0;
        int64_t indexUploads = 0;
        int64_t indexUploadBytes = 0;
        int64_t gpuCallTicks = 0; // nanoseconds spent in the graphics API's draw calls
        int32_t batches = 0;
        int32_t batchedCalls = 0;
        int32_t batchedTriangles = 0;
        int32_t batchedVertices = 0;
        int64_t batchTimeTicks = 0; // nanoseconds spent building and drawing batches
        int64_t setPassCalls = 0;
        int64_t shadowCasters = 0;
        int64_t renderTextures = 0;
        int64_t usedTextureBytes = 0;
        int64_t usedTextureCount = 0;
        int64_t clearTimeTicks = 0;   // nanoseconds spent clearing camera targets
        int32_t skinnedMeshes = 0;    // meshes skinned on the GPU
        int64_t skinnedVertices = 0;
    };

    struct StateStats
    {
        int64_t renderTargetChanges = 0;
        int64_t programChanges = 0;
        int64_t stateChanges = 0;
    };

    GfxDeviceStats() = default;
    virtual ~GfxDeviceStats() = default;

    // Width and height are always taken; each byte count or the sample count only when it is not
    // negative. The screen bytes are recomputed from the stored values either way.
    virtual void SetScreenParams(int width, int height, int colorBytes, int backBufferBytes, int depthBytes, int samples);

    // Called before the statistics are copied for another thread; a device may bring counters it keeps
    // elsewhere up to date here.
    virtual void Update() {}

    // Zeroes every counter, draw and state alike.
    void ClearDrawStats();
    // Clears the state-change counters and the frame time.
    void ClearStateStats();

    void BeginFrame();
    void EndFrame();       // adds the time since BeginFrame to the frame time
    void EndClientFrame(); // adds the time since BeginFrame to the client frame time

    // Take time that did not count (spent waiting within the frame) off a frame time.
    void SubtractFrameTime(double seconds);
    void SubtractClientFrameTime(double seconds);

    // Draw counters with the client frame time, and state counters with the frame time.
    static void CopyDrawStats(GfxDeviceStats& destination, const GfxDeviceStats& source);
    static void CopyStateStats(GfxDeviceStats& destination, const GfxDeviceStats& source);

    // One draw call with its primitives (in both primitive counters) and vertices, and the time its
    // graphics API call took.
    void AddDraw(int64_t primitives, int64_t vertices, int64_t gpuCallTicks = 0)
    {
        m_Draw.calls += 1;
        m_Draw.triangles += primitives;
        m_Draw.primitives += primitives;
        m_Draw.vertices += vertices;
        m_Draw.gpuCallTicks += gpuCallTicks;
    }
    // One buffer written with that many bytes.
    void AddVertexUpload(int64_t bytes)
    {
        m_Draw.vertexUploads += 1;
        m_Draw.vertexUploadBytes += bytes;
    }
    void AddIndexUpload(int64_t bytes)
    {
        m_Draw.indexUploads += 1;
        m_Draw.indexUploadBytes += bytes;
    }

    // Batching statistics (draws that combined several meshes into one).
    void AddBatch(int batchedCalls, int triangles, int vertices, int64_t elapsedTicks = 0);
    void AddClearTime(int64_t elapsedTicks) { m_Draw.clearTimeTicks += elapsedTicks; }
    void AddSkinnedMesh(int vertices)
    {
        m_Draw.skinnedMeshes += 1;
        m_Draw.skinnedVertices += vertices;
    }

    DrawStats& GetDrawStats() { return m_Draw; }
    const DrawStats& GetDrawStats() const { return m_Draw; }
    StateStats& GetStateStats() { return m_State; }
    const StateStats& GetStateStats() const { return m_State; }

    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int64_t GetScreenBytes() const { return m_ScreenBytes; }
    float GetFrameTime() const { return m_FrameTime; }
    float GetClientFrameTime() const { return m_ClientFrameTime; }
    bool IsInFrame() const { return m_InFrame; }

private:
    DrawStats m_Draw;
    StateStats m_State;
    int m_ScreenWidth = 64;
    int m_ScreenHeight = 64;
    int m_BackBufferBytes = 4;
    int m_ColorBytes = 4;
    int m_DepthBytes = 4;
    int m_Samples = 0;
    // width x height x (back buffer + max(samples, 1) x (colour + depth)); 64-bit because large
    // multisampled screens exceed 32 bits.
    int64_t m_ScreenBytes = 64 * 64 * (4 + 1 * (4 + 4));
    double m_FrameStartTime = 0.0; // seconds on the monotonic clock
    float m_FrameTime = 0.0f;
    float m_ClientFrameTime = 0.0f;
    bool m_InFrame = false;
};
