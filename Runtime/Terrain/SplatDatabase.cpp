#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

Texture2D* DynamicCastToTexture2D(Object* object)
{
    return object != nullptr && IsDerivedFromClassID(object->GetClassID(), Texture2D::kClassID)
               ? static_cast<Texture2D*>(object)
               : nullptr;
}

namespace
{
constexpr int kMaxAlphamapResolution = 4096;
constexpr uint64_t kMaxAlphamapBytes = uint64_t(1) << 28;

// The base map is also baked on the loading thread: there a texture still being loaded is taken from the
// loader's thread-side records, so that its upload stays on the main thread.
Texture2D* ResolveSplatTexture(const PPtr<Texture2D>& reference)
{
    const int instanceID = reference.GetInstanceID();
    return DynamicCastToTexture2D(instanceID != 0 ? GetObjectThreadSafe(instanceID) : nullptr);
}

// One splat's texture as the bake steps through it, in 16.16 fixed point.
struct SplatSampler
{
    std::vector<uint32_t> pixels{0xFFFFFFFFu};
    uint32_t width = 1;
    uint32_t stepX = 0, stepZ = 0, offsetX = 0;
    uint32_t maskX = 0, maskZ = 0;
    uint32_t row = 0;     // row position
    uint32_t column = 0;  // column position
};

// Two colour channels per multiplication: red and blue, then green (the alpha byte gets no term).
inline uint32_t WeightedTexel(uint32_t p, uint32_t w)
{
    return ((((p & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((p >> 8) & 0x00FF00FFu) * w) & 0x0000FF00u);
}

// Mip 0 of an uncompressed RGBA32 texture is its pixels as they are: copied straight, without the
// converting blit. Other formats and levels go through the texture's pixel read.
bool ReadPixels32(const Texture2D& texture, int mip, uint32_t* destination, size_t count)
{
    if (mip == 0 && texture.GetTextureFormat() == kTexFormatRGBA32 && texture.GetImageData() != nullptr &&
        size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()) == count)
    {
        std::memcpy(destination, texture.GetImageData(), count * 4);
        return true;
    }
    return texture.GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(destination));
}

uint32_t TruncateToUInt(double value)
{
    if (!(value > -4.0e9 && value < 4.0e9))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}
}  // namespace

SplatDatabase::~SplatDatabase()
{
    if (Texture2D* baked = std::exchange(m_UnregisteredBasemap, nullptr))
        DeleteObjectWithLabel(baked);
    // The registered one may have gone already with every other object (a world torn down). Looked up
    // by the registry alone: the class registry may be gone, or never have been built (tools, fuzzing).
    else if (auto* basemap = dynamic_cast<Texture2D*>(FindObjectInRegistry(m_Basemap.GetInstanceID())))
        DestroySingleObject(basemap);
}

Texture2D* SplatDatabase::GetBasemap() const
{
    if (m_UnregisteredBasemap != nullptr)
        return m_UnregisteredBasemap;
    // Thread-safe: a rebake may run on the loading thread.
    return ResolveSplatTexture(m_Basemap);
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return PPtr<Texture2D>::Resolve(m_AlphaTextures[size_t(index)].GetInstanceID());
}

int SplatDatabase::GetOwnerInstanceID() const
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

void SplatDatabase::FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference image;
    if (!texture.GetImageReference(&image, 0, 0) || image.IsEmpty())
    {
        ReportError("Unable to retrieve image reference", __LINE__);
        return;
    }
    auto channel = [](float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    // ARGB byte order: alpha, red, green, blue.
    const uint8_t texel[4] = {channel(color.a), channel(color.r), channel(color.g), channel(color.b)};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + 4 * size_t(x), texel, 4);
    }
    texture.UpdateImageData();
}

Texture2D* SplatDatabase::CreateAlphaTexture(const ColorRGBAf& color)
{
    const int resolution = std::clamp(m_AlphamapResolution, 1, kMaxAlphamapResolution);
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr || !texture->InitTexture(resolution, resolution, kTexFormatARGB32, 1, 1))
    {
        if (texture != nullptr)
            DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(1);
    FillTextureWithColor(*texture, color);
    texture->SetName(FormatToString("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::CreateMissingAlphaTextures(int awakeMode)
{
    if ((awakeMode & 2) != 0)
        return;
    const size_t needed = (m_Splats.size() + 3) / 4;
    for (size_t i = 0; i < needed; ++i)
    {
        if (i < m_AlphaTextures.size() && ResolveSplatTexture(m_AlphaTextures[i]) != nullptr)
            continue;
        if (m_AlphaTextures.size() <= i)
            m_AlphaTextures.resize(i + 1);
        // The first texture gives splat 0 (red) full weight.
        if (Texture2D* texture = CreateAlphaTexture(i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0)))
            m_AlphaTextures[i] = PPtr<Texture2D>(texture->GetInstanceID());
    }
    m_BasemapDirty = true;
}

void SplatDatabase::GetAlphamaps(std::vector<uint8_t>& weights)
{
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveSplatTexture(m_AlphaTextures[i]);
        if (texture == nullptr)
        {
            ReportError(FormatToString("splatdatabase alphamap %d is null", int(i)).c_str(), __LINE__, GetOwnerInstanceID());
            continue;
        }
        if (texture->GetDataWidth() == m_AlphamapResolution)
            continue;
        if (i > 0)
            ReportError(FormatToString("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.",
                                       int(i)).c_str(), __LINE__, GetOwnerInstanceID());
        else
        {
            ReportWarning(FormatToString("splatdatabase alphamap %d texture size doesn't match alphamap resolution "
                                         "setting: please resave the terrain asset.", int(i)).c_str(), __LINE__, GetOwnerInstanceID());
            m_AlphamapResolution = texture->GetDataWidth();
        }
    }
    const size_t splats = m_Splats.size();
    // A stored resolution is outside data: the weights must fit a texture side and a sane block.
    if (m_AlphamapResolution < 0 || m_AlphamapResolution > kMaxAlphamapResolution ||
        uint64_t(splats) * uint64_t(m_AlphamapResolution) * uint64_t(m_AlphamapResolution) > kMaxAlphamapBytes)
    {
        ReportError(FormatToString("splatdatabase alphamap resolution %d with %d splats is out of range; the splats weigh 0.",
                                   m_AlphamapResolution, int(splats)).c_str(), __LINE__, GetOwnerInstanceID());
        weights.clear();
        return;
    }
    const size_t resolution = size_t(m_AlphamapResolution);
    weights.assign(splats * resolution * resolution, 0);
    // Splats past the fourth of each alpha texture, and those no texture covers, weigh 0.
    const size_t covered = std::min(m_AlphaTextures.size(), (splats + 3) / 4);
    std::vector<ColorRGBA32> texels;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveSplatTexture(m_AlphaTextures[i]);
        const bool sized = texture != nullptr && size_t(texture->GetDataWidth()) == resolution &&
                           size_t(texture->GetDataHeight()) == resolution;
        // A texture past the splats weighs nothing: it is only checked.
        if (i >= covered)
        {
            if (!sized)
                ReportError(FormatToString("splatdatabase alphamap %d is invalid", int(i)).c_str(), __LINE__, GetOwnerInstanceID());
            continue;
        }
        // RGBA32 pixels are read where they lie; other formats are converted into a block first.
        const uint8_t* source = nullptr;
        if (sized && texture->GetTextureFormat() == kTexFormatRGBA32 && texture->GetImageData() != nullptr)
            source = texture->GetImageData();
        else if (sized)
        {
            texels.resize(resolution * resolution);
            if (ReadPixels32(*texture, 0, reinterpret_cast<uint32_t*>(texels.data()), texels.size()))
                source = reinterpret_cast<const uint8_t*>(texels.data());
        }
        if (source == nullptr)
        {
            // Its splats keep weight 0.
            ReportError(FormatToString("splatdatabase alphamap %d is invalid", int(i)).c_str(), __LINE__, GetOwnerInstanceID());
            continue;
        }
        // Channels R, G, B, A are the weights of splats 4i .. 4i + 3, in that byte order.
        const size_t channels = std::min<size_t>(4, splats - 4 * i);
        uint8_t* out = weights.data() + 4 * i;
        for (size_t t = 0; t < resolution * resolution; ++t, out += splats)
            std::memcpy(out, source + 4 * t, channels);
    }
}

void SplatDatabase::RecalculateBasemap(const Vector3f& terrainSize, bool upload)
{
    const int resolution = std::clamp(m_BaseMapResolution, 1, 4096);
    Texture2D* basemap = GetBasemap();
    if (basemap == nullptr)
    {
        // Made without instance ID (this may run on the loading thread); UploadBasemap registers it.
        basemap = static_cast<Texture2D*>(ProduceObjectOfClass<Texture2D>(kMemTexture, kCreateObjectFromNonMainThread));
        if (basemap == nullptr)
            return;
        m_UnregisteredBasemap = basemap;
        basemap->ResetToDefaults();
        basemap->InitTexture(resolution, resolution, kTexFormatRGBA32, 1 | 4, 1);
    }
    else if (basemap->GetDataWidth() != resolution || basemap->GetDataHeight() != resolution ||
             basemap->GetTextureFormat() != kTexFormatRGBA32 || !basemap->HasMipMap())
        basemap->Resize(resolution, resolution, kTexFormatRGBA32, true);
    uint8_t* image = basemap->GetImageData();
    if (image == nullptr)
        return;

    const size_t splatCount = m_Splats.size();
    if (splatCount == 0)
        std::memset(image, 0xFF, size_t(resolution) * size_t(resolution) * 4);
    else
    {
        std::vector<SplatSampler> samplers(splatCount);
        bool linear = false;
        for (size_t k = 0; k < splatCount; ++k)
        {
            SplatSampler& sampler = samplers[k];
            Texture2D* texture = ResolveSplatTexture(m_Splats[k].texture);
            if (texture == nullptr)
            {
                ReportError(FormatToString("Terrain splat %d is null.", int(k)).c_str(), __LINE__, GetOwnerInstanceID());
                continue;
            }
            linear = linear || texture->GetStoredColorSpace() != 0;
            const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
            const double tilesX = terrainSize.x / m_Splats[k].tileSize.x;
            const double tilesZ = terrainSize.z / m_Splats[k].tileSize.y;
            const int64_t texelsX = std::max<int64_t>(1, int64_t(TruncateToUInt(resolution / tilesX)));
            const int64_t texelsZ = std::max<int64_t>(1, int64_t(TruncateToUInt(resolution / tilesZ)));
            const int64_t ratio = (int64_t(w) * h) / (texelsX * texelsZ);
            const double level = ratio > 0 ? 0.5 * std::log2(double(ratio)) : 0.0;
            const int mip = std::clamp(std::isfinite(level) ? int(level) : 0, 0, std::max(texture->CountMipmaps() - 1, 0));
            // A block-compressed level is read whole: never smaller than one block.
            const int block = std::max(GetBlockFootprint(texture->GetTextureFormat()), 1);
            const uint32_t mw = uint32_t(std::max(w >> mip, block)), mh = uint32_t(std::max(h >> mip, block));
            sampler.pixels.assign(size_t(mw) * mh, 0);
            if (!ReadPixels32(*texture, mip, sampler.pixels.data(), sampler.pixels.size()))
            {
                ReportError("Failed to get pixels of splat texture", __LINE__, GetOwnerInstanceID());
                std::fill(sampler.pixels.begin(), sampler.pixels.end(), 0u);
            }
            sampler.width = mw;
            sampler.maskX = mw * 65536u - 1u;
            sampler.maskZ = mh * 65536u - 1u;
            sampler.stepX = TruncateToUInt(tilesX * mw / resolution * 65536.0);
            sampler.stepZ = TruncateToUInt(tilesZ * mh / resolution * 65536.0);
            sampler.offsetX = TruncateToUInt(tilesX * (m_Splats[k].tileOffset.x / terrainSize.x) * mw * 65536.0);
            const uint32_t offsetZ = TruncateToUInt(tilesZ * (m_Splats[k].tileOffset.y / terrainSize.z) * mh * 65536.0);
            sampler.row = (offsetZ + sampler.stepZ / 2) & sampler.maskZ;
        }
        basemap->SetStoredColorSpaceNoApply(linear ? 1 : 0);

        std::vector<uint8_t>& weights = m_WeightScratch;
        GetAlphamaps(weights);
        const uint32_t alphaResolution = uint32_t(std::max(m_AlphamapResolution, 0));
        const uint32_t stepA = uint32_t((uint64_t(alphaResolution) * 65536u) / uint32_t(resolution));
        uint32_t* pixels = reinterpret_cast<uint32_t*>(image);
        // The texel loop reads flat arrays: one pointer, width, step and mask per splat.
        std::vector<const uint32_t*> sources(splatCount);
        std::vector<uint32_t> columns(splatCount), stepsX(splatCount), masksX(splatCount);
        for (size_t k = 0; k < splatCount; ++k)
        {
            stepsX[k] = samplers[k].stepX;
            masksX[k] = samplers[k].maskX;
        }
        // stepA keeps (rowA >> 16) and (colA >> 16) below the alphamap resolution, so every weight index
        // lies inside the buffer; without weights every splat weighs 0.
        const bool hasWeights = alphaResolution > 0 && weights.size() == splatCount * alphaResolution * alphaResolution;
        uint32_t rowA = 0;
        for (int y = 0; y < resolution; ++y, rowA += stepA)
        {
            for (size_t k = 0; k < splatCount; ++k)
            {
                SplatSampler& sampler = samplers[k];
                columns[k] = (sampler.offsetX + sampler.stepX / 2) & sampler.maskX;
                sources[k] = sampler.pixels.data() + size_t(sampler.row >> 16) * sampler.width;
            }
            uint32_t* out = pixels + size_t(y) * size_t(resolution);
            const uint8_t* weightRow = hasWeights ? weights.data() + size_t(rowA >> 16) * alphaResolution * splatCount : nullptr;
            // Splat by splat over the row (the sum is the same in any order): each splat's column stays in
            // a register.
            std::fill(out, out + resolution, 0u);
            if (weightRow != nullptr)
                for (size_t k = 0; k < splatCount; ++k)
                {
                    const uint32_t* source = sources[k];
                    const uint32_t step = stepsX[k], mask = masksX[k];
                    uint32_t column = columns[k];
                    uint32_t colA = 0;
                    for (int x = 0; x < resolution; ++x, colA += stepA)
                    {
                        out[x] += WeightedTexel(source[column >> 16], weightRow[size_t(colA >> 16) * splatCount + k]);
                        column = (column + step) & mask;
                    }
                }
            for (SplatSampler& sampler : samplers)
                sampler.row = (sampler.row + sampler.stepZ) & sampler.maskZ;
        }
    }
    basemap->RebuildMipMap();
    if (upload)
        UploadBasemap();
    m_BasemapDirty = false;
}

bool SplatDatabase::RecalculateBasemapIfDirty(const Vector3f& terrainSize)
{
    if (!m_BasemapDirty)
        return false;
    RecalculateBasemap(terrainSize, true);
    return true;
}

void SplatDatabase::UploadBasemap()
{
    if (Texture2D* baked = std::exchange(m_UnregisteredBasemap, nullptr))
    {
        Object::AllocateAndRegisterInstanceID(baked);
        baked->SetHideFlags(kHideFlagsHideAndDontSave);
        baked->SetWrapMode(1);
        m_Basemap = PPtr<Texture2D>(baked);
    }
    if (Texture2D* basemap = GetBasemap())
        basemap->PostLoad(0);
}
