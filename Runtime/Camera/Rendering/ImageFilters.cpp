/*
 * Runs a camera's script filters as a chain of draws from texture to texture. Prepare takes the
 * first and second textures from the pool, the camera draws into them or GrabBackBufferForFilters
 * fills them, and Run then goes through the opaque list and later the final list. The opaque pass
 * leaves its result where the final pass will look for it, and the final pass gives both textures
 * back. Textures and behaviours are held by instance ID and resolved when used. Blit is the quad
 * draw that BlitTexture, and through it Run, uses for a plain copy.
 */
#include "Runtime/Camera/Rendering/ImageFilters.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

namespace
{
constexpr int kFilterDepth24 = 2;
constexpr int kHideAndDontSave = 13;

// The running chain, process-wide: each run saves and restores it, so a filter may blit or render a
// camera of its own.
struct ChainState
{
    // True just while a callback runs; Run clears it as soon as the callback returns.
    bool inside = false;
    int source = 0;
    int destination = 0;
};
ChainState s_Chain;
bool s_ReportedUnsupported = false;
int s_BlitCopyMaterial = 0;

RenderTexture* TextureOf(int id)
{
    return PPtr<RenderTexture>::Resolve(id);
}

int IDOf(const RenderTexture* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReturnToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(texture);
}

// Makes texture (null: the back buffer) the only colour target, with the given depth surface.
void MakeActive(RenderTexture* texture, RenderSurfaceHandle depth)
{
    GfxDevice& device = GetGfxDevice();
    // Textures fresh from the pool have no surfaces yet: without them the filter would draw nowhere.
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderTexture::SetActiveMultiple(1, &color, depth, &texture, 0, 0, 0);
}

Material* BlitCopyMaterial()
{
    // The material is remembered by ID, so one that has been destroyed no longer resolves and is
    // made again. When the shader cannot be found the result is null, and Blit then draws nothing.
    if (Material* material = PPtr<Material>::Resolve(s_BlitCopyMaterial))
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_BlitCopyMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The behaviour's index among its game object's components; -1 when it is gone or not a component.
int ComponentIndexOf(int behaviourID)
{
    Component* component = PPtr<Component>::Resolve(behaviourID);
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}
}

void ImageFilters::CleanupClass()
{
    s_BlitCopyMaterial = 0;
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    FilterList& list = filter.opaque ? m_OpaqueFilters : m_FinalFilters;
    const int index = ComponentIndexOf(filter.behaviourID);
    // Component indices are looked up afresh at every insertion. Adding index 2 to a list with 1
    // and 3 puts it between them, a second 3 goes after the first, and -1 goes to the front unless
    // other -1 entries are there already.
    auto position = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (ComponentIndexOf(it->behaviourID) <= index)
            position = it + 1;
    list.insert(position, filter);
}

void ImageFilters::RemoveImageFilter(int behaviourID, ImageFilter::Callback* callback)
{
    auto matches = [&](const ImageFilter& filter) {
        return filter.behaviourID == behaviourID && filter.callback == callback;
    };
    // The caller does not say which list the filter is in, so both are searched.
    std::erase_if(m_OpaqueFilters, matches);
    std::erase_if(m_FinalFilters, matches);
}

bool ImageFilters::HasOpaqueFilterTransformingToLDR() const
{
    return std::any_of(m_OpaqueFilters.begin(), m_OpaqueFilters.end(),
                       [](const ImageFilter& filter) { return filter.transformsToLDR; });
}

bool ImageFilters::IsInsideImageFilter()
{
    return s_Chain.inside;
}

bool ImageFilters::Supported() const
{
    // The filter textures are sized to the camera, whose width and height need not be powers of
    // two.
    return gGraphicsCaps.npotRenderTextureSupport >= 1 && RenderTexture::IsEnabled();
}

RenderTexture* ImageFilters::TakeFilterTexture(bool depth, bool hdr, int antiAliasing) const
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // sRGB conversion is requested just for low dynamic range textures in linear colour space; HDR
    // textures, and all textures in gamma space, are taken as linear.
    const int readWrite = !hdr && linear ? RenderBufferManager::kReadWriteSRGB : RenderBufferManager::kReadWriteLinear;
    // The size -1 by -1 stands for the current camera's size, so that camera must be set before
    // this is called.
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, depth ? kFilterDepth24 : 0,
                                                 hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0, readWrite,
                                                 antiAliasing);
    if (texture != nullptr)
        texture->SetupFlip(true);
    return texture;
}

RenderTexture* ImageFilters::GetFirstTexture() const
{
    return TextureOf(m_FirstTexture);
}

RenderTexture* ImageFilters::GetSecondTexture() const
{
    return TextureOf(m_SecondTexture);
}

RenderTexture* ImageFilters::GetLastDestination() const
{
    return TextureOf(m_LastDestination);
}

void ImageFilters::ReleaseTextures()
{
    ReturnToPool(GetFirstTexture());
    // Guards against returning one texture to the pool twice. The IDs are then zeroed, so another
    // release has nothing left to return.
    if (m_SecondTexture != m_FirstTexture)
        ReturnToPool(GetSecondTexture());
    m_FirstTexture = m_SecondTexture = 0;
}

void ImageFilters::Prepare(bool needsIntermediate, bool hdr, int antiAliasing)
{
    if (IsEmpty() && !needsIntermediate)
        return;
    if (!Supported())
    {
        // The flag is shared by the whole process, so one message covers every camera.
        if (!s_ReportedUnsupported)
            ReportError("can't use image filters (npot-RT are not supported or RT are disabled completely)", __LINE__);
        s_ReportedUnsupported = true;
        return;
    }
    // Textures left from a camera that did not reach its final pass go back first; otherwise
    // overwriting their IDs would lose them.
    ReleaseTextures();
    m_AntiAliasing = antiAliasing;
    // The first texture has a depth buffer because the scene is drawn into it. The second receives
    // the opaque filters' output, so it has no depth of its own and is low dynamic range when one
    // of those filters converts.
    m_FirstTexture = IDOf(TakeFilterTexture(true, hdr, antiAliasing));
    m_SecondTexture = IDOf(TakeFilterTexture(false, hdr && !HasOpaqueFilterTransformingToLDR(), antiAliasing));
}

void ImageFilters::GrabBackBufferForFilters(Camera& camera, bool opaquePass, bool needsIntermediate)
{
    RenderTexture* into = nullptr;
    // The choice must match the source Run starts from for a camera that draws directly: the first
    // texture for the opaque pass, and for the final pass the second just when there are opaque
    // filters and an intermediate is needed.
    if (opaquePass)
        into = m_OpaqueFilters.empty() ? nullptr : GetFirstTexture();
    else if (!m_FinalFilters.empty() || !m_OpaqueFilters.empty())
        into = m_OpaqueFilters.empty() || !needsIntermediate ? GetFirstTexture() : GetSecondTexture();
    if (into == nullptr)
        return;
    const Rectf rect = RoundRectToPixels(camera.GetPixelRect());
    into->GrabPixels(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                     static_cast<int>(rect.height));
}

void ImageFilters::Run(RenderTexture* target, bool needsIntermediate, bool opaquePass, bool direct, bool hdr)
{
    if (!Supported())
        return;
    const ChainState saved = s_Chain;
    // A default for the case where the list is empty and no copy is made; otherwise it is replaced
    // at the end.
    m_LastDestination = IDOf(RenderTexture::GetActiveRenderTexture());
    const FilterList& filters = opaquePass ? m_OpaqueFilters : m_FinalFilters;
    RenderTexture* first = GetFirstTexture();
    RenderTexture* second = GetSecondTexture();

    RenderTexture* source;
    RenderTexture* finalDestination;
    if (opaquePass)
    {
        source = first;
        // The opaque result goes straight to the target when nothing has to read it afterwards: no
        // intermediate is needed, and there are no final filters or the camera draws directly.
        // Otherwise it waits in the second texture.
        finalDestination = (m_FinalFilters.empty() || direct) && !needsIntermediate ? target : second;
    }
    else
    {
        // With opaque filters present this is true in exactly the cases where the opaque pass
        // wrote to the second texture: an intermediate is needed, or there are final filters and
        // the camera does not draw directly. Change the two conditions together, or the final pass
        // reads the wrong texture.
        const bool fromSecond = !m_OpaqueFilters.empty() && (!m_FinalFilters.empty() || needsIntermediate) &&
                                (!direct || needsIntermediate);
        source = fromSecond ? second : first;
        finalDestination = target;
    }

    bool chainHDR = hdr;
    RenderTexture* working = nullptr;
    std::vector<RenderTexture*> taken;
    // Filters are resolved by ID as they run: one destroyed by an earlier filter is skipped.
    const FilterList snapshot = filters;
    // Source and working texture swap roles after each filter. With three final filters that start
    // from the first texture and a pool texture W, the draws are first to W, W to first, first to
    // target, so a longer chain need not take more textures.
    for (size_t i = 0; i < snapshot.size(); ++i)
    {
        const ImageFilter& filter = snapshot[i];
        Object* behaviour = PPtr<Object>::Resolve(filter.behaviourID);
        if (behaviour == nullptr || filter.callback == nullptr)
            continue;
        const bool last = i + 1 == snapshot.size();
        bool madeLDR = false;
        if (!last && filter.transformsToLDR && chainHDR)
        {
            // The working texture becomes an LDR one; the slot that held the HDR texture takes it.
            RenderTexture* replacement = TakeFilterTexture(false, false, 1);
            if (working != nullptr)
            {
                if (working == first)
                    m_FirstTexture = IDOf(first = replacement);
                else if (working == second)
                    m_SecondTexture = IDOf(second = replacement);
                ReturnToPool(working);
                // Already back in the pool, so it must leave the list too, or the clean-up at the
                // end would return it again.
                std::erase(taken, working);
            }
            working = replacement;
            // A replacement that now sits in one of the two slots is released with that slot, not
            // through this list.
            if (replacement != nullptr && replacement != first && replacement != second)
                taken.push_back(replacement);
            chainHDR = false;
            // The last filter writes to the final destination, so the branch below has no working
            // texture to replace and just records the change.
            madeLDR = true;
        }
        else if (filter.transformsToLDR && chainHDR)
        {
            chainHDR = false;
            madeLDR = true;
        }
        // Taken on demand: a single filter draws straight to the final destination and needs no
        // extra texture.
        if (!last && working == nullptr)
        {
            working = TakeFilterTexture(false, chainHDR, 1);
            if (working != nullptr)
                taken.push_back(working);
        }
        RenderTexture* destination = last ? finalDestination : working;
        if (!last && destination == nullptr)
            break;

        s_Chain.inside = true;
        s_Chain.source = IDOf(source);
        s_Chain.destination = IDOf(finalDestination);
        const bool sameSize = destination != nullptr && source != nullptr &&
                              destination->GetDataWidth() == source->GetDataWidth() &&
                              destination->GetDataHeight() == source->GetDataHeight();
        RenderSurfaceHandle depth;
        // The final destination borrows the source's depth surface when the sizes match. With a
        // single opaque filter, the first texture's scene depth thus stays attached while the
        // second texture is the target.
        if (destination == finalDestination && sameSize)
            depth = source->GetDepthSurface();
        else if (destination != nullptr)
            depth = destination->GetDepthSurface();
        else
            depth = GetGfxDevice().GetBackBufferDepthSurface();
        MakeActive(destination, depth);
        if (destination != nullptr)
            RenderTexture::DiscardContents(destination, true, source == nullptr || depth != source->GetDepthSurface());
        filter.callback(behaviour, source, destination);
        s_Chain.inside = false;
        // Once the chain has turned low dynamic range, an HDR source from the pool is of no
        // further use. Setting it to null leaves no working texture, so the next filter that needs
        // one takes a low dynamic range texture.
        if (madeLDR && hdr && source != nullptr && source != first && source != second)
        {
            ReturnToPool(source);
            std::erase(taken, source);
            source = nullptr;
        }
        // A filter may have marked its source; it goes back into the chain the way render targets lie.
        if (source != nullptr)
            source->SetupFlip(true);
        RenderTexture* previousSource = source;
        source = destination;
        working = previousSource;
    }

    // With no final filters the loop did nothing, so the intermediate picture is copied to the
    // target here.
    if (!opaquePass && needsIntermediate && m_FinalFilters.empty())
    {
        BlitTexture(source, target);
        m_LastDestination = IDOf(target);
    }
    else if (!filters.empty())
    {
        m_LastDestination = IDOf(finalDestination);
    }

    for (RenderTexture* texture : taken)
        if (texture != GetFirstTexture() && texture != GetSecondTexture())
            ReturnToPool(texture);
    // After the opaque pass the two textures stay taken, because the final pass still reads from
    // them.
    if (!opaquePass)
        ReleaseTextures();
    GetGfxDevice().SetRenderFlag(false);
    s_Chain = saved;
}

void BlitTexture(Texture* source, RenderTexture* destination)
{
    ImageFilters::Blit(source, destination, BlitCopyMaterial(), -1, true);
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Material* material, int pass,
                        bool setTarget)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Blit may be called inside or outside a frame, and ends the frame below just when it began it
    // here.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    RenderTexture* active = RenderTexture::GetActiveRenderTexture();
    // Leaving an anti-aliased target resolves it: the destination is made active with flags 2 then,
    // whether or not the caller asked for it as the target.
    const bool antiAliasedActive = active != nullptr && active->GetAntiAliasing() > 1;
    if (antiAliasedActive || setTarget)
    {
        RenderSurfaceHandle color = destination != nullptr ? destination->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderSurfaceHandle depth = destination != nullptr ? destination->GetDepthSurface() : device.GetBackBufferDepthSurface();
        RenderTexture::SetActiveMultiple(1, &color, depth, &destination, 0, 0, antiAliasedActive ? 2 : 0);
        // The switch of target is followed by setting the sRGB write state for the new
        // destination.
        RenderTexture::SetSRGBWriteForActive(destination);
    }
    const FastPropertyName kMainTex("_MainTex");
    float u = 1.0f, v = 1.0f;
    bool flip = false;
    // A null source leaves the material's own "_MainTex" in place and uses the full, unflipped 0
    // to 1 range.
    if (source != nullptr)
    {
        if (material->HasProperty(kMainTex))
            material->SetTexture(kMainTex, source);
        // The scales limit sampling to the used part of the texture: a u of 0.5 stretches its left
        // half over the whole target.
        u = source->GetUVScaleX();
        v = source->GetUVScaleY();
        flip = source->GetTexelSizeY() < 0.0f;
    }
    // A negative texel height marks a texture stored upside down, so the v coordinates swap: with
    // v = 1 the bottom edge samples 1 and the top edge 0.
    const float bottom = flip ? v : 0.0f;
    const float top = flip ? 0.0f : v;
    const int passCount = material->GetPassCount();
    // An invalid pass reports and draws nothing but does not return, so a frame begun above is
    // still ended.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ReportError("Invalid pass number for Graphics.Blit", __LINE__, material->GetInstanceID());
    }
    else
    {
        // The scope ends with this block, so the caller's matrices are back before the frame is
        // ended.
        DeviceMatrixScope matrices(device);
        SetupFullscreenOrtho(device, -1.0f, 100.0f);
        Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        // For -1 the range is 0 up to the pass count; pass 2 gives the range from 2 up to 3, a
        // single draw.
        const int firstPass = pass == -1 ? 0 : pass;
        const int endPass = pass == -1 ? passCount : pass + 1;
        for (int p = firstPass; p < endPass; ++p)
        {
            material->SetPass(p, subShader);
            device.ImmediateBegin(kPrimitiveQuads);
            device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            // Immediate mode applies the current texture coordinate to the next vertex, so it has
            // to be set first. The corners run bottom left, top left, top right, bottom right, at
            // a depth inside the -1 to 100 range of the projection.
            device.ImmediateTexCoordAll(0.0f, bottom, 0.0f);
            device.ImmediateVertex(0.0f, 0.0f, 0.1f);
            device.ImmediateTexCoordAll(0.0f, top, 0.0f);
            device.ImmediateVertex(0.0f, 1.0f, 0.1f);
            device.ImmediateTexCoordAll(u, top, 0.0f);
            device.ImmediateVertex(1.0f, 1.0f, 0.1f);
            device.ImmediateTexCoordAll(u, bottom, 0.0f);
            device.ImmediateVertex(1.0f, 0.0f, 0.1f);
            device.ImmediateEnd();
        }
    }
    if (beganFrame)
        device.EndFrame();
}
