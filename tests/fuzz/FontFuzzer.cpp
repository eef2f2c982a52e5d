// A font read from its stored bytes, as it is read from a bundle, and loaded: the embedded font file
// opened by FreeType, the texture reset; then characters requested in several sizes and styles, with and
// without format changes, their records looked up, and the font written back. Malformed input must end
// in error reports and a font that is safe to use, never a fault.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    RegisterAllClasses();
    Texture2D::AddToClassRegistry();
    Font::AddToClassRegistry();
    InitializeEngineClasses();
    Font::InitializeClass();
    // Keeps the textures of one input small; growth still reaches the limit.
    gGraphicsCaps.maxTextureSize = 512;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    fuzz::ReadObject(*font, data, size);
    // Stored references name objects of the input's file: the font draws into a texture of its own.
    font->SetTexture(PPtr<Texture>(texture));
    font->PostLoad(3);

    static const uint16_t kText[] = {'A', 'g', ' ', 0x5D0, 0x416, 0x2014, 'W', 0x7, 0xFFFF, 'j', '1', 0x100};
    constexpr int kCount = int(sizeof(kText) / sizeof(kText[0]));
    FormatChange changes[3];
    changes[0].position = 1;
    changes[0].length = 1;
    changes[0].flags = FormatChange::kBold | FormatChange::kSize;
    changes[0].size = 20;
    changes[1].position = 4;
    changes[1].flags = FormatChange::kItalic;
    changes[2].position = 7;
    changes[2].length = 2;
    changes[2].flags = FormatChange::kClose;
    for (int requestSize : {0, 8, 13, 40})
        for (int style = 0; style < 4; ++style)
            font->RequestCharactersInTexture(kText, kCount, requestSize, style);
    font->RequestCharactersInTexture(kText, kCount, 0, 0, changes, 3);
    for (uint16_t character : kText)
    {
        Rectf vert, uv;
        bool flipped;
        font->GetCharacterInfo(character, 0, 0, vert, uv, flipped);
        font->GetCharacterAdvance(character, 13, 1);
        font->HasCharacter(character, 0, 0);
    }
    font->GetKerning('A', 'V');
    font->GetLineSpacing(13);

    DynamicArray<uint8_t> written;
    fuzz::WriteObject(*font, written);
    DestroySingleObject(font);
    DestroySingleObject(texture);
    return 0;
}
