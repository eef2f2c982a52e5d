// The managed texture, mesh, renderer and font API: the defaults its overloads fill in, the region the
// whole-mip transfers ask for, which size call a texture's virtual size reaches, and the order of the
// font's rebuild notifications. The engine side is replaced by recording calls; the engine's own
// implementations have their tests with the graphics and mesh libraries.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Rendering/RenderTexture.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace VornaEngine;

// Every recorded call as "name(arguments)".
std::vector<std::string>& Log()
{
    // The static list is built on first use and shared by the fakes and tests of this file. It
    // keeps growing until someone clears it, so a test clears it before the calls it wants to
    // compare.
    static std::vector<std::string> log;
    return log;
}

void Record(const std::string& text)
{
    Log().push_back(text);
}

// Puts a comma only between values, so {256, 128, 5, true, false, 0} becomes "256,128,5,1,0,0".
// Flags and integers widen to long long without a cast, while a float does not fit a braced list
// of integers and has to be cast by the caller.
std::string Join(std::initializer_list<long long> values)
{
    std::string text;
    for (long long value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// The size the Texture fakes answer. At 16x4 the height reaches 1 two mips before the width does,
// which lets a test see the lower limit applied to each side on its own.
int32_t gWidth = 16, gHeight = 4;

// Each fake takes the instance as its first parameter, followed by the call's arguments.
// Registration casts the function to const void*, so the compiler cannot check the signature, and
// a changed parameter list has to be changed here by hand.
void FakeCreate(Texture2D*, int32_t w, int32_t h, int32_t format, bool mipmap, bool linear, intptr_t native)
{
    Record("Create(" + Join({w, h, format, mipmap, linear, native}) + ")");
}
int32_t FakeTextureWidth(Texture*)
{
    // Size reads are recorded too, so an expected log fixes both how often the size is asked for
    // and that the width comes before the height.
    Record("Texture.width");
    return gWidth;
}
int32_t FakeTextureHeight(Texture*)
{
    Record("Texture.height");
    return gHeight;
}
int32_t FakeRenderWidth(RenderTexture*)
{
    Record("RenderTexture.width");
    // 320x200 shares no side with the 16x4 of the plain texture, so a size read through the wrong
    // call shows in the value as well as in the log.
    return 320;
}
int32_t FakeRenderHeight(RenderTexture*)
{
    Record("RenderTexture.height");
    return 200;
}
dorvan::Array<Color>* FakeGetPixels(Texture2D*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mip)
{
    Record("GetPixels(" + Join({x, y, w, h, mip}) + ")");
    // The array has one colour per pixel of the region asked for, which ties its length to the
    // computed mip size.
    return dorvan::NewArrayOf<Color>(size_t(w) * size_t(h));
}
void FakeSetPixels(Texture2D*, int32_t x, int32_t y, int32_t w, int32_t h, dorvan::Array<Color>*, int32_t mip)
{
    Record("SetPixels(" + Join({x, y, w, h, mip}) + ")");
}
void FakeApply(Texture2D*, bool updateMipmaps, bool makeUnreadable)
{
    Record("Apply(" + Join({updateMipmaps, makeUnreadable}) + ")");
}
bool FakeResize(Texture2D*, int32_t w, int32_t h)
{
    Record("Resize(" + Join({w, h}) + ")");
    // Refusing a negative side gives the test a false result, which shows that the managed method
    // hands the engine's answer back.
    return w >= 0 && h >= 0;
}
void FakeReadPixels(Texture2D*, const Rect* source, int32_t x, int32_t y, bool mipmaps)
{
    // Only the width stands for the source rectangle. The cast is needed because a braced list
    // refuses the narrowing from float.
    Record("ReadPixels(" + Join({(long long)source->width, x, y, mipmaps}) + ")");
}
void FakeSetPixel(Texture2D*, int32_t x, int32_t y, const Color* colour)
{
    // Green times ten tells the channels apart as whole numbers: Color(0, 0.5, 0, 1) records 5,
    // where red or blue would give 0 and alpha 10.
    Record("SetPixel(" + Join({x, y, (long long)(colour->g * 10)}) + ")");
}
dorvan::Array<uint8_t>* FakeEncodeToJPG(Texture2D*, int32_t quality)
{
    Record("EncodeToJPG(" + Join({quality}) + ")");
    // Only the quality argument is compared, so no encoded bytes are needed.
    return nullptr;
}
void FakeMeshCreate(Mesh*)
{
    Record("Mesh.Create");
}
void FakeMeshClear(Mesh*, bool keepLayout)
{
    Record("Mesh.Clear(" + Join({keepLayout}) + ")");
}
void FakeSetSortingOrder(Renderer*, int32_t order)
{
    Record("sortingOrder(" + Join({order}) + ")");
}

class DrawableApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the engine's implementations (or stand-ins) for this suite.
        const InternalCallBinding calls[] = {
            {"VornaEngine.Texture2D::Internal_Create", reinterpret_cast<const void*>(&FakeCreate)},
            {"VornaEngine.Texture::Internal_GetWidth", reinterpret_cast<const void*>(&FakeTextureWidth)},
            {"VornaEngine.Texture::Internal_GetHeight", reinterpret_cast<const void*>(&FakeTextureHeight)},
            {"VornaEngine.RenderTexture::Internal_GetWidth", reinterpret_cast<const void*>(&FakeRenderWidth)},
            {"VornaEngine.RenderTexture::Internal_GetHeight", reinterpret_cast<const void*>(&FakeRenderHeight)},
            {"VornaEngine.Texture2D::GetPixels", reinterpret_cast<const void*>(&FakeGetPixels)},
            {"VornaEngine.Texture2D::SetPixels", reinterpret_cast<const void*>(&FakeSetPixels)},
            {"VornaEngine.Texture2D::Apply", reinterpret_cast<const void*>(&FakeApply)},
            {"VornaEngine.Texture2D::Internal_ResizeWH", reinterpret_cast<const void*>(&FakeResize)},
            {"VornaEngine.Texture2D::INTERNAL_CALL_ReadPixels", reinterpret_cast<const void*>(&FakeReadPixels)},
            {"VornaEngine.Texture2D::INTERNAL_CALL_SetPixel", reinterpret_cast<const void*>(&FakeSetPixel)},
            {"VornaEngine.Texture2D::EncodeToJPG", reinterpret_cast<const void*>(&FakeEncodeToJPG)},
            {"VornaEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&FakeMeshCreate)},
            {"VornaEngine.Mesh::Clear", reinterpret_cast<const void*>(&FakeMeshClear)},
            {"VornaEngine.Renderer::set_sortingOrder", reinterpret_cast<const void*>(&FakeSetSortingOrder)},
        };
        // The bindings are matched by name, so each string has to spell the full managed name of
        // the call it stands for. The log and the size are put back afterwards so that no test
        // starts from the state of the one before.
        RegisterInternalCalls(calls);
        Log().clear();
        gWidth = 16;
        gHeight = 4;
    }
};

TEST_F(DrawableApiTest, OverloadsFillInTheirDefaults)
{
    auto* texture = dorvan::New<Texture2D>();
    auto* mesh = dorvan::New<Mesh>();
    auto* renderer = dorvan::New<Renderer>();
    auto* colours = dorvan::NewArrayOf<Color>(8);
    // The lambdas capture nothing and so convert to a plain function pointer; they get their
    // objects as parameters, and each uses just the one it needs. The expected list is the whole
    // log of the call, so an extra, missing or reordered engine call fails the case.
    struct Case
    {
        const char* name;
        void (*call)(Texture2D*, Mesh*, Renderer*, dorvan::Array<Color>*);
        std::vector<std::string> expected;
    };
    // The whole-mip cases shift each side right by the low five bits of the mip and keep at least
    // 1. Mip 3 of 16x4 gives 16 >> 3 = 2 and 4 >> 3 = 0, raised to 1. Mip 33 shifts by 33 & 31 = 1
    // and gives 8x2; mip -1 shifts by 31 and gives 1x1. The mip itself reaches the engine
    // unmasked, as the last argument shows.
    const Case cases[] = {
        {"two-argument constructor", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->Ctor(256, 128); },
         {"Create(256,128,5,1,0,0)"}},
        {"format constructor", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->CtorWithFormat(8, 2, TextureFormat::RGB24, false); },
         {"Create(8,2,3,0,0,0)"}},
        {"GetPixels()", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->GetPixels(); },
         {"Texture.width", "Texture.height", "GetPixels(0,0,16,4,0)"}},
        {"GetPixels(3) of 16x4", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->GetPixels(3); },
         {"Texture.width", "Texture.height", "GetPixels(0,0,2,1,3)"}},
        {"GetPixels(5) of 16x4", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->GetPixels(5); },
         {"Texture.width", "Texture.height", "GetPixels(0,0,1,1,5)"}},
        {"GetPixels(33) shifts by 1", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->GetPixels(33); },
         {"Texture.width", "Texture.height", "GetPixels(0,0,8,2,33)"}},
        {"GetPixels(-1) shifts by 31", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->GetPixels(-1); },
         {"Texture.width", "Texture.height", "GetPixels(0,0,1,1,-1)"}},
        {"SetPixels(colours)", [](Texture2D* t, Mesh*, Renderer*, auto* c) { t->SetPixels(c); },
         {"Texture.width", "Texture.height", "SetPixels(0,0,16,4,0)"}},
        {"SetPixels(colours, 2)", [](Texture2D* t, Mesh*, Renderer*, auto* c) { t->SetPixels(c, 2); },
         {"Texture.width", "Texture.height", "SetPixels(0,0,4,1,2)"}},
        {"Apply()", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->Apply(); }, {"Apply(1,0)"}},
        {"Resize", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->Resize(32, 8); }, {"Resize(32,8)"}},
        {"ReadPixels rebuilds mip maps",
         [](Texture2D* t, Mesh*, Renderer*, auto*) { t->ReadPixels(Rect(0, 0, 64, 32), 3, 4); },
         {"ReadPixels(64,3,4,1)"}},
        {"SetPixel passes the colour", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->SetPixel(1, 2, Color(0, 0.5f, 0, 1)); },
         {"SetPixel(1,2,5)"}},
        {"EncodeToJPG()", [](Texture2D* t, Mesh*, Renderer*, auto*) { t->EncodeToJPG(); }, {"EncodeToJPG(75)"}},
        {"EncodeToJPG(150) is the engine's to clamp",
         [](Texture2D* t, Mesh*, Renderer*, auto*) { t->EncodeToJPG(150); }, {"EncodeToJPG(150)"}},
        {"Mesh constructor", [](Texture2D*, Mesh* m, Renderer*, auto*) { m->Ctor(); }, {"Mesh.Create"}},
        {"Mesh.Clear() keeps the layout", [](Texture2D*, Mesh* m, Renderer*, auto*) { m->Clear(); },
         {"Mesh.Clear(1)"}},
        {"Mesh.Clear(false)", [](Texture2D*, Mesh* m, Renderer*, auto*) { m->Clear(false); }, {"Mesh.Clear(0)"}},
        {"sortingOrder", [](Texture2D*, Mesh*, Renderer* r, auto*) { r->set_sortingOrder(-3); },
         {"sortingOrder(-3)"}},
    };
    for (const Case& c : cases)
    {
        // The objects are shared by all cases, so the log is emptied for each one to hold that
        // case's calls alone.
        Log().clear();
        c.call(texture, mesh, renderer, colours);
        EXPECT_EQ(Log(), c.expected) << c.name;
    }
    // Mip 3 is a 2x1 region, so the fake's array of two colours has to come back as it was made.
    EXPECT_EQ(texture->GetPixels(3)->Length(), 2u);
    EXPECT_FALSE(texture->Resize(-1, 4));
}

// Both variables have the base type Texture*, so only virtual dispatch can bring the second one to
// the RenderTexture calls.
TEST_F(DrawableApiTest, SizesGoThroughTheVirtualProperties)
{
    Texture* plain = dorvan::New<Texture2D>();
    Texture* target = dorvan::New<RenderTexture>();
    EXPECT_EQ(plain->get_width(), 16);
    EXPECT_EQ(plain->get_height(), 4);
    EXPECT_EQ(target->get_width(), 320);
    EXPECT_EQ(target->get_height(), 200);
    // The complete log also shows that a render texture does not ask the base class's size calls
    // on the way.
    const std::vector<std::string> expected = {"Texture.width", "Texture.height", "RenderTexture.width",
                                               "RenderTexture.height"};
    EXPECT_EQ(Log(), expected);
}

// The handlers append their names here in the order they run, and gRebuiltFont keeps the font last
// given to StaticHandler.
std::vector<std::string> gRebuilt;
Font* gRebuiltFont = nullptr;

void StaticHandler(Font* font)
{
    gRebuilt.push_back("static");
    gRebuiltFont = font;
}
void OtherStaticHandler(Font*)
{
    gRebuilt.push_back("other static");
}
void FontCallback()
{
    gRebuilt.push_back("font");
}

// The static handler list belongs to the class and outlives a test, so it is emptied at the start
// and again at the end. No engine call is replaced here, since the handlers are ordinary functions
// bound as delegates.
TEST(FontRebuildTest, StaticHandlersRunBeforeTheFontsOwnCallback)
{
    gRebuilt.clear();
    Font::s_TextureRebuilt = nullptr;
    auto* font = dorvan::New<Font>();
    auto* other = dorvan::New<Font>();
    font->set_textureRebuildCallback(Font::TextureRebuildCallback::Bind<&FontCallback>());
    EXPECT_NE(font->get_textureRebuildCallback(), nullptr);
    EXPECT_EQ(other->get_textureRebuildCallback(), nullptr);

    // Only the font's own callback while no static handler is added.
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(gRebuilt, std::vector<std::string>{"font"});

    // The delegate is kept in a variable because the removal further down passes the same one
    // again.
    Font::TextureRebuiltHandler* handler = Font::TextureRebuiltHandler::Bind<&StaticHandler>();
    Font::add_textureRebuilt(handler);
    // The second add joins the first handler and does not replace it; the handlers then run in the
    // order they were added.
    Font::add_textureRebuilt(Font::TextureRebuiltHandler::Bind<&OtherStaticHandler>());
    gRebuilt.clear();
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(gRebuilt, (std::vector<std::string>{"static", "other static", "font"}));
    EXPECT_EQ(gRebuiltFont, font);

    // Another font without a callback: the static handlers only.
    gRebuilt.clear();
    Font::InvokeTextureRebuilt_Internal(other);
    EXPECT_EQ(gRebuilt, (std::vector<std::string>{"static", "other static"}));

    // A null font: the static handlers see it, then the null reference raises.
    gRebuilt.clear();
    // gRebuiltFont still points to the other font from the call before, so finding null afterwards
    // proves that the static handler ran with the null argument before the exception was raised.
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([] { Font::InvokeTextureRebuilt_Internal(nullptr); }));
    EXPECT_EQ(gRebuilt, (std::vector<std::string>{"static", "other static"}));
    EXPECT_EQ(gRebuiltFont, nullptr);

    // Removal takes out the one handler and leaves the other in place.
    Font::remove_textureRebuilt(handler);
    gRebuilt.clear();
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(gRebuilt, (std::vector<std::string>{"other static", "font"}));
    Font::s_TextureRebuilt = nullptr;
}
}  // namespace

namespace
{
// gHitLayer takes what the fake received and gHitElement supplies what it answers, so a test sets
// the element before the call and reads the layer after it.
GUILayer* gHitLayer = nullptr;
GUIElement* gHitElement = nullptr;

// The position arrives by pointer, and the casts drop fractions, so tests have to use whole
// coordinates to tell positions apart.
GUIElement* FakeHitTest(GUILayer* layer, const Vector3* position)
{
    gHitLayer = layer;
    Record("HitTest(" + Join({(long long)position->x, (long long)position->y, (long long)position->z}) + ")");
    return gHitElement;
}

// This test has no fixture, so it registers its own binding and empties the log it shares with the
// suites above.
TEST(GUILayerApi, HitTestPassesTheLayerAndThePositionAndAnswersTheElement)
{
    const InternalCallBinding calls[] = {
        {"VornaEngine.GUILayer::INTERNAL_CALL_HitTest", reinterpret_cast<const void*>(&FakeHitTest)},
    };
    RegisterInternalCalls(calls);
    Log().clear();
    auto* layer = dorvan::New<GUILayer>();
    gHitElement = dorvan::New<GUIElement>();
    EXPECT_EQ(layer->HitTest(Vector3(12, 34, 5)), gHitElement);
    EXPECT_EQ(gHitLayer, layer);
    // The second round checks that a miss comes back as null and that a negative coordinate keeps
    // its sign.
    gHitElement = nullptr;
    EXPECT_EQ(layer->HitTest(Vector3(-1, 2, 0)), nullptr);
    const std::vector<std::string> expected = {"HitTest(12,34,5)", "HitTest(-1,2,0)"};
    EXPECT_EQ(Log(), expected);
}
}  // namespace
