#pragma once

// The imposter atlas of a tree database: every prototype rendered side by side into one render texture
// by a hidden orthographic camera, from the direction the viewer looks in. The atlas is re-rendered only
// when the view turns by 0.1 degree or more; after 16 updates without a turn it is rendered once more into
// a mipmapped texture, used until the view changes again. Main thread.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cstdint>
#include <limits>
#include <vector>

class Camera;
class RenderTexture;

// The cells of the atlas for prototypes of the given aspect ratios (width over height), in normalized
// texture coordinates, and the atlas width in pixels. Each cell is as wide as its aspect allows up to a
// square, plus one pixel of gap; the cells share the whole width in proportion.
void ComputeImposterLayout(const std::vector<float>& aspectRatios, int textureHeight, int maxTextureWidth,
                           std::vector<Rectf>& areas, int& width);

// When the atlas is rendered and which of the two textures is current.
struct ImposterViewTracker
{
    float lastPitch = std::numeric_limits<float>::infinity();
    float lastYaw = std::numeric_limits<float>::infinity();
    bool useMipmappedTexture = true;
    int steadyCount = 0;

    // One update for a view of the given pitch and yaw (radians). render tells whether the atlas is drawn
    // now (into the current texture, as it stands after the call); the result is true when the current
    // texture switched. A texture that is not created is always rendered.
    bool Update(float pitch, float yaw, bool textureCreated, bool& render);
};

class ImposterRenderTexture
{
public:
    explicit ImposterRenderTexture(TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Re-renders the atlas when this camera's view needs it; true when the current texture switched, so
    // that billboard materials must be pointed at it.
    bool UpdateImposters(Camera& renderingCamera);
    // Offset and fade of the billboards for the pitch of the last render.
    void GetBillboardParams(float& offset, float& fade) const;
    static void ComputeBillboardParams(float pitch, float& offset, float& fade);

    bool IsSupported() const { return m_Supported; }
    const std::vector<Rectf>& GetAreas() const { return m_Areas; }
    RenderTexture* GetTexture() const;
    RenderTexture* GetPlainTexture() const;
    RenderTexture* GetMipmappedTexture() const;
    Camera* GetCamera() const;
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    const ImposterViewTracker& GetTracker() const { return m_Tracker; }
    int GetWidth() const { return m_Width; }

    static constexpr int kTextureHeight = 256;
    static constexpr int kMaxTextureWidth = 2048;

private:
    void RenderImposter(const Rectf& area, const TreeDatabase::Prototype& record);
    static int32_t CreateImposterTexture(int width, int height, bool mipmaps);

    TreeDatabase* m_Database;
    std::vector<Rectf> m_Areas;
    int32_t m_CameraObject = 0; // instance ID of the "Imposter Camera" game object
    int32_t m_Texture = 0;
    int32_t m_MipmappedTexture = 0;
    bool m_Supported = false;
    ImposterViewTracker m_Tracker;
    int m_Width = 0;
    Matrix4x4f m_CameraToWorld;
};
