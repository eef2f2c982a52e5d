// Text from outside laid out with the default font: UTF-16 text with rich-text markup through the text
// layout (settings taken from the input's first bytes) and through the script text generator with best
// fit; or a TextMesh read from its stored bytes, as a bundle holds it, and built. The installed DejaVu
// face stands in for the built-in default font. Malformed input must end in a layout or an error report,
// never a fault.
//
// Input: byte 0 even: text mode; bytes 1-7 settings, the rest UTF-16 units. Byte 0 odd: the rest is a
// stored TextMesh.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextGenerator.h"
#include "Runtime/Meshes/Text/TextLayout.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/GameObject.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
Font* gDefaultFont = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    RegisterAllClasses();
    RegisterGameObjectClasses();
    Texture2D::AddToClassRegistry();
    Font::AddToClassRegistry();
    Mesh::AddToClassRegistry();
    TextMesh::AddToClassRegistry();
    InitializeEngineClasses();
    Font::InitializeClass();
    gGraphicsCaps.maxTextureSize = 1024;

    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    gDefaultFont = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gDefaultFont->ResetToDefaults();
    gDefaultFont->SetConvertCase(Font::kDynamicFont);
    gDefaultFont->SetFontSize(16);
    gDefaultFont->SetLineSpacing(19.0f);
    gDefaultFont->SetAscent(15.0f);
    gDefaultFont->SetFontNames({"DejaVu Sans"});
    gDefaultFont->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    gDefaultFont->SetTexture(
        PPtr<Texture>(static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault))));
    gDefaultFont->PostLoad(3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) != 0)
    {
        auto* textMesh = static_cast<TextMesh*>(ProduceObject(TextMesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        fuzz::ReadObject(*textMesh, data + 1, size - 1);
        // Stored references name objects of the input's file: the text is drawn with the default font.
        textMesh->SetFont(PPtr<Font>(gDefaultFont));
        textMesh->UpdateMesh();
        DynamicArray<uint8_t> written;
        fuzz::WriteObject(*textMesh, written);
        DestroySingleObject(textMesh);
        TextMeshGenerator::FlushAll();
        return 0;
    }
    if (size < 8)
        return 0;
    const uint8_t flags = data[1];
    const size_t unitCount = (size - 8) / 2;
    std::vector<uint16_t> units(unitCount);
    if (unitCount != 0)
        std::memcpy(units.data(), data + 8, unitCount * 2);
    const UTF16String text(units.data(), int(unitCount));

    TextLayoutSettings settings;
    settings.richText = (flags & 1) != 0;
    settings.pixelCorrect = (flags & 2) != 0;
    settings.generateOutOfBounds = (flags & 4) != 0;
    settings.alignment = data[2] % 4;
    settings.extents = Vector2f(float(data[3]) * 4.0f - 8.0f, (flags & 8) != 0 ? float(data[4]) * 2.0f : 3.4028235e38f);
    settings.tabSize = data[5] % 9;
    settings.fontSize = data[6] % 4 == 0 ? 0 : data[6];
    settings.fontStyle = data[7] % 4;
    settings.lineSpacing = (flags & 16) != 0 ? 0.0f : 1.0f;
    settings.scaleFactor = (flags & 32) != 0 ? 2.5f : 1.0f;
    std::vector<UIVertex> vertices;
    TextLayout layout(text, *gDefaultFont, settings, vertices);
    layout.Prepare();
    layout.Run();
    layout.GetTextRect();

    if ((flags & 64) != 0)
    {
        std::string utf8(units.size(), ' ');
        for (size_t i = 0; i < units.size(); ++i)
            utf8[i] = char(units[i] & 0x7F ? units[i] & 0x7F : ' ');
        TextGeneratorSettings script;
        script.richText = settings.richText;
        script.bestFit = true;
        script.fontSize = data[6];
        script.minSize = data[6] / 4;
        script.maxSize = data[6];
        script.anchor = data[2] % 10;
        script.extents = Vector2f(float(data[3]), float(data[4]));
        script.pivot = Vector2f(0.5f, 0.5f);
        script.horizontalOverflow = flags >> 7;
        TextGenerator generator;
        generator.Populate(utf8.c_str(), gDefaultFont, script);
    }
    TextMeshGenerator::Get(text, gDefaultFont, data[2] % 10, data[2] % 4, settings.richText, settings.pixelCorrect,
                           0xFFFFFFFFu, settings.fontSize, settings.extents.x, float(settings.tabSize), 1.0f,
                           settings.fontStyle);
    TextMeshGenerator::FlushAll();
    return 0;
}
