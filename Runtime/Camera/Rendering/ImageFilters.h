#pragma once

#include <vector>

class Camera;
class Material;
class Object;
class RenderTexture;
class Texture;

// One script method that post-processes what a camera drew: called with (behaviour, source render
// texture, destination render texture).
struct ImageFilter
{
    using Callback = void(Object* behaviour, Object* source, Object* destination);

    int behaviourID = 0;
    Callback* callback = nullptr;
    // The method carries the attribute that makes the rest of the chain low dynamic range.
    bool transformsToLDR = false;
    // The method runs right after the opaque geometry rather than at the end of the camera.
    bool opaque = false;
};

// A camera's two ordered filter lists. Each list follows the order of the behaviours among their game
// object's components, whatever order they were added in. Behaviours are kept by instance ID, so one
// destroyed without being removed is skipped rather than called. Main thread only.
class ImageFilters
{
public:
    using FilterList = std::vector<ImageFilter>;

    // Into the opaque list when the filter is opaque, else the final list; after the last filter whose
    // behaviour's component index is not greater than the new one's (-1 for a behaviour that is not a
    // component).
    void AddImageFilter(const ImageFilter& filter);
    // Removes every entry of both lists with this behaviour and callback.
    void RemoveImageFilter(int behaviourID, ImageFilter::Callback* callback);

    const FilterList& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const FilterList& GetFinalFilters() const { return m_FinalFilters; }
    bool IsEmpty() const { return m_OpaqueFilters.empty() && m_FinalFilters.empty(); }
    // Whether an opaque filter makes the chain low dynamic range.
    bool HasOpaqueFilterTransformingToLDR() const;

    // Takes the two textures the chain draws through, sized to the current camera, when there are
    // filters or an intermediate is needed; without non-power-of-two render textures (or with render
    // textures off) reports once and takes none.
    void Prepare(bool needsIntermediate, bool hdr, int antiAliasing);
    // Copies the camera's pixel rectangle of the back buffer into the texture the pass starts from, for
    // a camera that drew straight into the back buffer.
    void GrabBackBufferForFilters(Camera& camera, bool opaquePass, bool needsIntermediate);
    // Runs one list: each filter draws from the previous one's output, the last into target (null: the
    // back buffer) at the end of the camera, or into the second texture after the opaque pass. The final
    // pass returns the two textures to the pool.
    void Run(RenderTexture* target, bool needsIntermediate, bool opaquePass, bool direct, bool hdr);

    RenderTexture* GetFirstTexture() const;
    RenderTexture* GetSecondTexture() const;
    // The texture the last chain wrote into (or the target active when it began).
    RenderTexture* GetLastDestination() const;
    // Returns both textures to the pool (a camera that stops before its final pass).
    void ReleaseTextures();

    // Whether a filter is being called right now.
    static bool IsInsideImageFilter();
    // Draws a full-target quad with source as "_MainTex" through one pass of the material (-1: all
    // passes); "Invalid pass number for Graphics.Blit" for a pass outside the material. With setTarget
    // (or an anti-aliased active texture) destination first becomes the only active target.
    static void Blit(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget);
    // Forgets the copy material the filters made (the objects go with the engine's shutdown; the IDs of
    // the next start may name other objects).
    static void CleanupClass();

private:
    bool Supported() const;
    RenderTexture* TakeFilterTexture(bool depth, bool hdr, int antiAliasing) const;

    FilterList m_OpaqueFilters;
    FilterList m_FinalFilters;
    int m_FirstTexture = 0;
    int m_SecondTexture = 0;
    int m_LastDestination = 0;
    int m_AntiAliasing = 1;
};

// Copies source onto destination (null: the back buffer) through the built-in copy material.
void BlitTexture(Texture* source, RenderTexture* destination);

