/*
 * Saves the rendered frame to a PNG in two stages: the pixels are read back during the capture
 * call, then converted, encoded and written on a separate thread. A request waits in a single
 * global slot until the capture takes it out, and a factor of 2 or more sends it through the
 * supersampling path. The finished image passes to the writer inside a global job that the thread
 * reaches by raw pointer. That job may therefore be replaced or freed only after the thread has
 * been joined, which both the next capture and the shutdown wait do.
 */
#include "Classes/Vorna/ScreenshotCapture.h"

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
struct ScreenshotRequest
{
    std::string fileName;  // empty: none pending
    int superSize = 1;
};
ScreenshotRequest gScreenshotRequest;

// What the writer thread owns while it runs.
struct ScreenshotJob
{
    std::string fileName;
    std::unique_ptr<Image> image;
};

Thread gScreenshotWriter;
std::unique_ptr<ScreenshotJob> gScreenshotJob;

// Runs on the writer thread. An encoding failure skips the file write, and either failure reports
// the same error, since nobody reads the thread's result.
void* WriteScreenshot(void* data)
{
    auto* job = static_cast<ScreenshotJob*>(data);
    job->image->ReformatIfChanged(job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24);
    std::vector<uint8_t> png;
    if (!EncodeImageToPNG(*job->image, png) || !WriteBytesToFile(png.data(), static_cast<int64_t>(png.size()), job->fileName))
        ReportError("Failed to store screen shot", __LINE__);
    // Frees the pixels as soon as the file is done; the emptied job itself stays until the next
    // capture or the shutdown wait.
    job->image.reset();
    return nullptr;
}

struct WindowRect
{
    int x, y, width, height;
};

// Converts the float rectangle to whole pixels by truncation, so a width of 1279.6 becomes 1279.
WindowRect CurrentWindowRect()
{
    const Rectf& rect = GetRenderManager().GetWindowRect();
    return WindowRect{static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                      static_cast<int>(rect.height)};
}

// The N x N renders interleaved into one image; see the header for the layout.
std::unique_ptr<Image> CaptureSupersized(const WindowRect& window, int factor)
{
    auto result = std::make_unique<Image>(window.width * factor, window.height * factor, kTexFormatRGBA32);
    Image tile(window.width, window.height, kTexFormatRGBA32);
    // Must come before any camera or texture is changed, because this return skips the restoring
    // code below.
    if (result->IsEmpty() || tile.IsEmpty())
        return nullptr;

    RenderManager& renderManager = GetRenderManager();
    struct SavedCamera
    {
        int instanceID;
        Rectf viewport;
    };
    // Cameras and textures are remembered by instance ID, not pointer, and resolved again at each
    // later use, so one destroyed in between is skipped.
    std::vector<SavedCamera> cameras;
    for (int id : renderManager.GetOnscreenCameras())
        if (Camera* camera = PPtr<Camera>::Resolve(id))
            cameras.push_back({id, camera->GetNormalizedViewportRect()});

    // Sharper mips to match the finer sampling of the supersized image.
    struct SavedTexture
    {
        int instanceID;
        float mipBias;
    };
    std::vector<SavedTexture> textures;
    std::vector<Object*> live;
    FindObjectsOfClass(Texture::kClassID, &live, false);
    // Factor 2 lowers the bias by 2, factor 4 by 3.
    const float biasShift = 1.0f + std::log2(static_cast<float>(factor));
    for (Object* object : live)
    {
        auto* texture = static_cast<Texture*>(object);
        textures.push_back({texture->GetInstanceID(), texture->GetMipBias()});
        if (texture->HasMipMap())
            texture->GetSettings().m_MipBias -= biasShift;
        texture->ApplySettings();
    }
    int anisoMinimum = 0, anisoMaximum = 0;
    Texture::GetAnisoLimits(anisoMinimum, anisoMaximum);
    Texture::SetAnisoLimits(16, 16);

    GfxDevice& device = GetGfxDevice();
    const int tileRowBytes = tile.GetRowBytes();
    const int resultRowBytes = result->GetRowBytes();
    bool tilesRead = true;
    for (int m = 0; m < factor; ++m)
    {
        for (int i = 0; i < factor; ++i)
        {
            for (const SavedCamera& saved : cameras)
            {
                Camera* camera = PPtr<Camera>::Resolve(saved.instanceID);
                if (camera == nullptr)
                    continue;
                // Starts each tile from the unshifted projection; otherwise the offsets of earlier
                // tiles would add up.
                camera->ResetProjectionMatrix();
                const Rectf pixels = camera->GetPixelRect(true);
                Matrix4x4f projection = camera->GetProjectionMatrix();
                // The offset in pixels runs from -0.5 up to just below 0.5, and dividing by half
                // the pixel size turns it into clip-space units. With factor 2 and a camera 100
                // pixels wide, i = 0 gives -0.5 / 50 = -0.01, half a pixel, and i = 1 gives 0.
                const float dx = (static_cast<float>(i) / factor - 0.5f) / (pixels.width * 0.5f);
                const float dy = (static_cast<float>(m) / factor - 0.5f) / (pixels.height * 0.5f);
                // Both branches move the picture by the same amount. An orthographic matrix takes
                // the shift in its translation column; in a perspective one the term is multiplied
                // by view depth and then divided by its negative, hence the other column and the
                // opposite sign.
                if (camera->GetOrthographic())
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            // Each tile needs a complete frame, so the GUI and overlay canvases are drawn again on
            // top of the cameras.
            renderManager.RenderCameras();
            GetGUIManager().Repaint();
            UI::Canvas::RenderOverlayCanvases();
            // A tile the device cannot read would put garbage into the image: the capture fails instead.
            if (!device.CaptureScreenshot(window.x, window.y, window.width, window.height, tile.GetImageData()))
            {
                tilesRead = false;
                // Leaves the loops rather than the function, so that the settings below are still
                // restored.
                break;
            }
            for (int r = 0; r < window.height; ++r)
            {
                const uint8_t* source = tile.GetImageData() + static_cast<size_t>(r) * tileRowBytes;
                // With factor 2, pixel (3, 5) of the tile i = 1, m = 0 lands at (7, 10) of the
                // result. Rows are addressed through each image's own row size.
                uint8_t* row = result->GetImageData() + static_cast<size_t>(r * factor + m) * resultRowBytes;
                for (int c = 0; c < window.width; ++c)
                    std::memcpy(row + static_cast<size_t>(c * factor + i) * 4, source + static_cast<size_t>(c) * 4, 4);
            }
        }
        if (!tilesRead)
            break;
    }

    Texture::SetAnisoLimits(anisoMinimum, anisoMaximum);
    for (const SavedTexture& saved : textures)
        if (Texture* texture = PPtr<Texture>::Resolve(saved.instanceID))
        {
            texture->GetSettings().m_MipBias = saved.mipBias;
            texture->ApplySettings();
        }
    for (const SavedCamera& saved : cameras)
        if (Camera* camera = PPtr<Camera>::Resolve(saved.instanceID))
        {
            camera->SetNormalizedViewportRect(saved.viewport);
            camera->ResetProjectionMatrix();
        }
    if (!tilesRead)
        return nullptr;
    return result;
}
}  // namespace

void RequestScreenshot(const std::string& fileName, int superSize)
{
    gScreenshotRequest.fileName = fileName;
    gScreenshotRequest.superSize = superSize;
}

bool HasPendingScreenshot()
{
    return !gScreenshotRequest.fileName.empty();
}

void CaptureScreenshot()
{
    if (!HasPendingScreenshot())
        return;
    // Empties the slot before the work starts, so a failed capture is not tried again on the next
    // frame.
    const ScreenshotRequest request = std::exchange(gScreenshotRequest, ScreenshotRequest());
    std::unique_ptr<Image> image;
    // Without a device or render manager the image stays null and ends in the failure report
    // below.
    if (IsGfxDevicePresent() && GetRenderManagerPtr() != nullptr)
    {
        const WindowRect window = CurrentWindowRect();
        if (request.superSize < 2)
        {
            // The present that takes the screenshot runs on the render thread behind a threaded client, which
            // reads the back end directly there: asking the client would wait on that very thread.
            GfxDevice& device =
                GetGfxThreadingMode() == kGfxThreadingThreaded && IsGfxThread() ? *GetRealGfxDevice() : GetGfxDevice();
            image = std::make_unique<Image>(window.width, window.height, kTexFormatRGBA32);
            if (image->IsEmpty() ||
                !device.CaptureScreenshot(window.x, window.y, window.width, window.height, image->GetImageData()))
                image.reset();
        }
        else
            image = CaptureSupersized(window, request.superSize);
    }
    if (!image)
    {
        ReportError("Failed to capture screen shot", __LINE__);
        return;
    }
    // One job at a time: the previous file is written (and its thread joined) before this one starts.
    gScreenshotWriter.WaitForExit(false);
    // Assigning here destroys the previous job, which is why the wait has to come first.
    gScreenshotJob = std::make_unique<ScreenshotJob>(ScreenshotJob{request.fileName, std::move(image)});
    gScreenshotWriter.SetName("ScreenshotWriter");
    gScreenshotWriter.Run(&WriteScreenshot, gScreenshotJob.get());
}

void WaitForScreenshotWriter()
{
    // The join precedes the reset because the running thread still uses the job.
    gScreenshotWriter.WaitForExit();
    gScreenshotJob.reset();
}
