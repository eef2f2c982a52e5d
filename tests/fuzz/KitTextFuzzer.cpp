// The UI kit's text engine over arbitrary UTF-16 text, as texts from the server and other players reach
// it: markup stripped, measured, wrapped, fitted, printed, and its character positions, caret and
// selection placed, in the kit sample's block font (solid glyphs, kerning, two symbols). Beyond not
// faulting, the layouts keep their own promises: parallel buffers of whole quads, the character count
// kept when asked, and the shared working buffers empty after each operation.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "tests/Scripts/Kit/BlockFont.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KitTextFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/support/ScriptingSceneTest.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// Runs the static text engine over one input at a time, inside a scripting scene that is built
// once and kept until the process ends. An input's first bytes become KiruText's static settings
// through Apply, which must run before the text calls because they read those settings rather than
// taking them as arguments. The rest becomes a string that is stripped, measured and wrapped; the
// wrapped result then feeds the printing, position and caret steps. The vertex, index and
// highlight buffers belong to the scene and are reused, so they are cleared between groups of
// checks. A failed check aborts the process.
class KitTextScene : public ScriptingSceneTest
{
public:
    // Does by hand what a test runner would do around a fixture. Classes and internal calls are
    // registered before the runtime starts, and SetUp must come before the lines that use the
    // manager or create game objects.
    void Start()
    {
        VornaEngine::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        // Built here rather than in the constructor, so the rules go in after SetUp. The scene is
        // never deleted, so they stay installed for every input.
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        if (manager->FindScriptAssetForClass(Kiru::UIFont::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Kiru::UIFont::StaticClass());
        auto* object = VornaEngine::GameObject::New(dorvan::NewStringUtf8("block font"));
        font = dorvan::Cast<Kiru::UIFont>(object->AddComponent(VornaEngine::TypeOf<Kiru::UIFont>()));
        kittest::FillBlockFont(font->mFont);
        font->AddSymbol(dorvan::NewStringUtf8(":)"), dorvan::NewStringUtf8("smile"));
        font->AddSymbol(dorvan::NewStringUtf8("<3"), dorvan::NewStringUtf8("heart"));
        for (int32_t i = 0; i < font->mSymbols->Count(); ++i)
            (*font->mSymbols)[i]->ApplySprite(font, VornaEngine::Rect(0, 0, 12, 8), 1, 1, 1, 128, 64);
        // Resolved symbols print while the font has an atlas.
        if (manager->FindScriptAssetForClass(Kiru::UISpriteAtlas::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Kiru::UISpriteAtlas::StaticClass());
        font->mAtlas = dorvan::Cast<Kiru::UISpriteAtlas>(object->AddComponent(VornaEngine::TypeOf<Kiru::UISpriteAtlas>()));
        // The fields below are raw pointers in a native object, so this handle is what keeps the
        // font and buffers alive between inputs. The six slots are all used: another kept object
        // needs a larger array as well as its own slot.
        m_Kept.emplace(dorvan::NewArrayOf<dorvan::Object*>(6));
        dorvan::Array<dorvan::Object*>* kept = m_Kept->Get();
        kept->Data()[0] = font;
        kept->Data()[1] = verts = BufferList<Vector3>::New();
        kept->Data()[2] = uvs = BufferList<Vector2>::New();
        kept->Data()[3] = cols = BufferList<Color32>::New();
        kept->Data()[4] = indices = BufferList<int32_t>::New();
        kept->Data()[5] = highlight = BufferList<Vector3>::New();
    }
    // The test base class leaves this pure virtual; the empty body only lets the scene be created
    // with new.
    void TestBody() override {}
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

    Kiru::UIFont* font = nullptr;
    BufferList<Vector3>* verts = nullptr;
    BufferList<Vector2>* uvs = nullptr;
    BufferList<Color32>* cols = nullptr;
    BufferList<int32_t>* indices = nullptr;
    BufferList<Vector3>* highlight = nullptr;

private:
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Kept;
};

KitTextScene* gScene = nullptr;

// A broken promise stops the run with the line that checks it.
#define Require(condition) RequireAt((condition), __LINE__)
// Unlike assert, this also checks in builds with NDEBUG. The abort is what makes the fuzzer report
// the input as a crash.
void RequireAt(bool condition, int line)
{
    if (!condition)
    {
        std::fprintf(stderr, "kit text promise broken at line %d\n", line);
        std::abort();
    }
}

// Reads bytes 0 to 7, so the caller must have checked the header size. The reset comes first
// because the settings are static and would otherwise carry over from the previous input. Bit 3 of
// byte 0 and bytes 8 and 9 are read by the caller instead.
void Apply(const uint8_t* h)
{
    KiruText::ResetSettings();
    KiruText::bitmapFont = gScene->font;
    KiruText::fontSize = kittest::kBlockCharSize;
    KiruText::encoding = (h[0] & 1) != 0;
    KiruText::gradient = (h[0] & 2) != 0;
    KiruText::gradientTop = Color(1, 0.5f, 0, 1);
    KiruText::gradientBottom = Color(0, 0.5f, 1, 0.5f);
    KiruText::premultiply = (h[0] & 4) != 0;
    // Gives 0 to 3. For flags 0xEF the shift leaves 14, and the mask leaves style 2.
    KiruText::symbolStyle = (h[0] >> 4) & 3;
    KiruText::fontScale = (h[0] & 64) != 0 ? 0.5f : 1.0f;
    KiruText::tint = Color(1, 1, 1, (h[0] & 128) != 0 ? 0.5f : 1.0f);
    KiruText::alignment = static_cast<KiruText::Alignment>(h[1] % 5);
    KiruText::maxLines = h[2] & 7;
    KiruText::regionWidth = h[3] * 2;
    KiruText::regionHeight = h[4] * 2;
    KiruText::rectWidth = h[5] * 2;
    KiruText::rectHeight = KiruText::regionHeight;
    // The cast to int8_t makes bytes from 128 up negative: 0xFE is -2, which gives -1.0. The range
    // is -64 to 63.5.
    KiruText::spacingX = static_cast<float>(static_cast<int8_t>(h[6])) * 0.5f;
    KiruText::spacingY = static_cast<float>(static_cast<int8_t>(h[7])) * 0.5f;
    KiruText::Update();
}

// Fits only a print that filled all three buffers from empty. A colour left on the stack would
// mean the print ended without undoing its pushes.
void CheckQuads()
{
    Require(gScene->verts->count % 4 == 0);
    Require(gScene->uvs->count == gScene->verts->count);
    Require(gScene->cols->count == gScene->verts->count);
    Require(KiruText::colorStack->count == 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The collector is set up before Start creates the first managed objects.
    fuzz::UseManagedCollector(argc, argv);
    gScene = new KitTextScene();
    gScene->Start();
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    // Returning -1 tells libFuzzer not to add the input to its corpus. The lower bound also keeps
    // the subtraction below from wrapping around.
    if (size < kittextfuzz::kHeaderSize || size > (1 << 14))
        return -1;
    const uint8_t* h = data;
    // With 15 bytes, 5 follow the header and make 2 units. Units are taken as they come, low byte
    // first (0x42 0x30 gives U+3042), so zeros and unpaired surrogates reach the engine too.
    const size_t units = (size - kittextfuzz::kHeaderSize) / 2;
    std::u16string textUnits(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        textUnits[i] = static_cast<char16_t>(data[kittextfuzz::kHeaderSize + i * 2] |
                                             (data[kittextfuzz::kHeaderSize + i * 2 + 1] << 8));
    dorvan::String* text = dorvan::NewString(textUnits);
    Apply(h);
    const bool keep = (h[0] & 8) != 0;

    dorvan::String* stripped = KiruText::StripSymbols(text);
    Require(stripped != nullptr && stripped->Length() <= text->Length());
    const Vector2 size2 = KiruText::CalculatePrintedSize(text);
    // Negative spacing may measure negative; without it sizes are never below zero.
    if (KiruText::spacingX >= 0.0f && KiruText::spacingY >= 0.0f)
        Require(size2.x >= 0.0f && size2.y >= 0.0f);
    const int32_t offset = KiruText::CalculateOffsetToFit(text);
    // The offset may equal the length, so the end of the text is a valid answer.
    Require(offset >= 0 && offset <= text->Length());
    Require(KiruText::sizeList->count == 0);
    Require(KiruText::GetEndOfLineThatFits(text) != nullptr);

    dorvan::String* wrapped = nullptr;
    // The result comes back through the second argument. The return value is ignored, since a
    // string is required whatever it says.
    KiruText::WrapText(text, wrapped, keep);
    Require(wrapped != nullptr);
    // Keeping the count, a break only replaces a space: nothing is inserted.
    if (keep && text->Length() > 0)
        Require(wrapped->Length() <= text->Length());

    gScene->verts->Clear();
    gScene->uvs->Clear();
    gScene->cols->Clear();
    KiruText::Print(wrapped, gScene->verts, gScene->uvs, gScene->cols);
    CheckQuads();
    // Runs the paths without texture coordinates or colours. Those two buffers still hold the
    // counts of the print before, so only the vertex count is checked here and not CheckQuads.
    KiruText::Print(text, gScene->verts, nullptr, nullptr);
    Require(gScene->verts->count % 4 == 0);

    for (bool exact : {true, false})
    {
        gScene->verts->Clear();
        gScene->indices->Clear();
        if (exact)
            KiruText::PrintExactCharacterPositions(wrapped, gScene->verts, gScene->indices);
        else
            KiruText::PrintApproximateCharacterPositions(wrapped, gScene->verts, gScene->indices);
        // A layout that produced no positions has nothing to look up.
        if (gScene->indices->count > 0)
        {
            const int32_t index = exact ? KiruText::GetExactCharacterIndex(gScene->verts, gScene->indices, 10, -5)
                                        : KiruText::GetApproximateCharacterIndex(gScene->verts, gScene->indices, 10, -5);
            // For an empty string the upper bound is still 1, so both 0 and 1 pass.
            Require(index >= 0 && index <= std::max(wrapped->Length(), 1));
        }
    }

    gScene->verts->Clear();
    gScene->highlight->Clear();
    // The selection bytes are passed on unclamped and unordered: they can lie past the end of the
    // text, or start after they end, as with 40 and 2 in one of the seeds.
    KiruText::PrintCaretAndSelection(wrapped, h[8], h[9], gScene->verts, gScene->highlight);
    // Four vertices at most: a single caret quad, or none.
    Require(gScene->verts->count % 4 == 0 && gScene->verts->count <= 4);
    Require(gScene->highlight->count % 2 == 0);
    // Drops the static reference to the font; Apply sets it again for the next input.
    KiruText::bitmapFont = nullptr;
    return 0;
}
