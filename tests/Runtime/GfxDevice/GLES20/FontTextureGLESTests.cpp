// A dynamic font's texture on the OpenGL ES devices holds FreeType's own glyph images where each
// character's uv says, whether the texture keeps a CPU image or takes each glyph directly.
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Fonts/FontLookup.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/ObjectTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

namespace
{
// Both sides of the comparison read this one file: FreeType opens it for the expected images, and
// the test hands its bytes to the font as font data.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The list is static because the caller gets a pointer to it, and it holds nothing but a null
// entry, so it offers no name.
const char* const* NoFontNames()
{
    static const char* const kNone[] = {nullptr};
    return kNone;
}
void NoFontTable(FontFileMap&) {}
// With no names and a file table left untouched, the platform contributes no font of its own, and
// the result does not depend on what the host has installed.
constexpr FontPlatform kNoSystemFonts = {&NoFontNames, &NoFontNames, &NoFontTable};

// Coverage is one byte per pixel and the rows are packed without gaps, so pixel (x, y) is at y *
// width + x.
struct FreeTypeImage
{
    int width = 0, rows = 0;
    std::vector<uint8_t> pixels;   // top row first
};

// Renders the reference image straight through FreeType, without the Font class. If a step fails,
// the returned image keeps zero width and rows and has no pixels.
FreeTypeImage RenderWithFreeType(unsigned character, int size)
{
    FreeTypeImage image;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return image;
    if (FT_New_Face(library, kDejaVuSans, 0, &face) == 0)
    {
        // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel: size 8 passes 512 and
        // gives 8 pixels per em. The zero width means the same as the height.
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Char(face, character, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            image.width = int(bitmap.width);
            image.rows = int(bitmap.rows);
            // Rows in the bitmap are pitch bytes apart, which can be more than the width, so each
            // row is copied on its own. The copy has to happen before the face is released,
            // because the bitmap belongs to its glyph slot.
            for (unsigned y = 0; y < bitmap.rows; ++y)
                image.pixels.insert(image.pixels.end(), bitmap.buffer + y * bitmap.pitch,
                                    bitmap.buffer + y * bitmap.pitch + bitmap.width);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return image;
}

class FontTextureGLESTest : public GLESDevicePixelTest
{
protected:
    // The device comes first and the registries precede the classes registered in them. The caps
    // are saved after device setup, so TearDown puts back the values the device started with.
    void SetUp() override
    {
        GLESDevicePixelTest::SetUp();
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
        InitializeEngineClasses();
        Font::InitializeClass();
        m_SavedCaps = gGraphicsCaps;
    }
    // An ASSERT that fails in the test body returns before its own cleanup, so whatever objects
    // are left are destroyed here, while the registries and the device still exist. They are
    // gathered into a list first, and the base fixture goes last.
    void TearDown() override
    {
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            DestroySingleObject(object);
        CallClassCleanupHooks();
        DestroyObjectEventPool();
        DestroyObjectRegistries();
        gGraphicsCaps = m_SavedCaps;
        GLESDevicePixelTest::TearDown();
    }

    // The texture as the device samples it: texel (x, y) drawn 1:1 at pixel (x, y), its alpha as red.
    std::vector<uint8_t> ReadBack(Texture2D& texture)
    {
        // The texture's alpha is routed into the colour channels, so the first byte of each four
        // read back is the coverage.
        UseTextureStage(texture.GetTextureID(), kReplaceTextureAlpha, kReplaceTexture);
        ClearTo(0, 0, 0, 0);
        DrawFullQuad(kWhite);
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSize, kSize, rgba.data()));
        std::vector<uint8_t> alpha(size_t(kSize) * kSize);
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = rgba[i * 4];
        return alpha;
    }

    GraphicsCaps m_SavedCaps;
    // Being members, these are in place before SetUp runs and are undone only after TearDown.
    ScopedInstall<const FontPlatform> m_Platform{gFontPlatform, &kNoSystemFonts};
    ScopedInstall<ObjectLoader> m_RestoreLoader{gObjectLoader, nullptr};
    ScopedInstall<ScriptingObjectBridge> m_RestoreBridge{gScriptingObjectBridge, nullptr};
};

TEST_P(FontTextureGLESTest, TheTextureHoldsFreeTypesImagesAtEachCharactersUv)
{
    static_assert(kSize == 32, "the font texture is drawn 1:1");
    for (bool keepImage : {true, false})
    {
        SCOPED_TRACE(keepImage ? "CPU image" : "direct uploads");
        gGraphicsCaps.maxTextureSize = 2048;
        // Set before the font and texture are created, so the whole pass runs with one setting.
        gGraphicsCaps.fontTextureKeepsCPUImage = keepImage;
        auto* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->ResetToDefaults();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(8);
        font->SetCharacterPadding(1);
        std::ifstream in(kDejaVuSans, std::ios::binary);
        font->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        font->SetFontNames({"DejaVu Sans"});
        font->SetTexture(PPtr<Texture>(texture));
        font->SetTextureSize(kSize, kSize);
        font->PostLoad(3);
        texture->SetFilterMode(0);

        // The five characters are distinct, so one rect is expected for each, and the loop below
        // pairs rect i with text[i]. The dash, U+2014, is there to get a rotated image.
        const std::u16string text = u"AgW\u2014j";
        ASSERT_TRUE(font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 0));
        ASSERT_EQ(font->GetCharacterRects().size(), text.size());
        // Shows that the pass really took the intended path: image data exists only when the
        // texture keeps a CPU image.
        EXPECT_EQ(texture->GetImageData() != nullptr, keepImage);
        const std::vector<uint8_t> pixels = ReadBack(*texture);

        bool sawFlipped = false;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const CharacterInfo& info = font->GetCharacterRects()[i];
            const FreeTypeImage expected = RenderWithFreeType(text[i], 8);
            // The cell's corner from the uv: x, and y from the top edge (origin at the bottom, height negative).
            const int cellX = int(std::lround(info.uv.x * kSize));
            // For example, uv.y 0.5 and height -0.25 give 0.25 * 32 = row 8 for the cell's first
            // row, and a cell 8 texels tall. Rounding absorbs float error that truncation would
            // turn into a cell one texel off.
            const int cellY = int(std::lround((info.uv.y + info.uv.height) * kSize));
            const int storedWidth = info.flipped ? expected.rows : expected.width;
            const int storedRows = info.flipped ? expected.width : expected.rows;
            // The padding of 1 lies on both sides, hence the 2: a glyph 5 wide and 6 tall takes a
            // 7 by 8 cell, or 8 by 7 when rotated.
            EXPECT_EQ(int(std::lround(info.uv.width * kSize)), storedWidth + 2);
            EXPECT_EQ(int(std::lround(-info.uv.height * kSize)), storedRows + 2);
            sawFlipped |= info.flipped;
            // The walk includes the padding, where the expected value stays 0, so a neighbour's
            // pixels spilling into this cell also fail the test.
            for (int y = 0; y < storedRows + 2; ++y)
                for (int x = 0; x < storedWidth + 2; ++x)
                {
                    const int ix = x - 1, iy = y - 1;   // inside the padding
                    uint8_t want = 0;
                    if (ix >= 0 && iy >= 0 && ix < storedWidth && iy < storedRows)
                    {
                        // A rotated image holds source pixel (sx, sy) at (rows - 1 - sy, width - 1 - sx).
                        const int sx = info.flipped ? expected.width - 1 - iy : ix;
                        // For a rotated image 3 wide and 1 tall, stored as 1 by 3, stored row 0
                        // takes source x = 3 - 1 - 0 = 2 and stored row 2 takes source x = 0.
                        const int sy = info.flipped ? expected.rows - 1 - ix : iy;
                        want = expected.pixels[size_t(sy) * size_t(expected.width) + size_t(sx)];
                    }
                    const uint8_t got = pixels[size_t(cellY + y) * kSize + size_t(cellX + x)];
                    // One step of tolerance allows for rounding as the coverage passes through
                    // sampling and the colour buffer.
                    ASSERT_NEAR(int(got), int(want), 1) << "character " << int(text[i]) << " at " << x << ", " << y;
                }
        }
        // Without a rotated character, the swapped sizes and mirrored lookup above would go
        // unchecked.
        EXPECT_TRUE(sawFlipped) << "the dash is wider than tall";
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
}

// Together with the loop over keepImage, this covers four combinations of device and upload path.
INSTANTIATE_TEST_SUITE_P(BothDevices, FontTextureGLESTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);
} // namespace
