// A GUI style read from its stored bytes through the script-field value of GUIStyle fields, as a skin
// gives it, then drawn in a pushed clip, measured and written back on the recording device. Malformed
// input must end in drawing (or skipping) and measuring safely.
//
// Input: the style's stored record; a trailing byte, when there is one, picks the content kind.

#include "tests/fuzz/FuzzObjectSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleValueTypes.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Made once by the initializer and shared by all inputs; only the style, the content and the event
// are new each time.
RecordingGfxDevice* gStyleDevice = nullptr;
Font* gStyleFont = nullptr;
Texture2D* gStyleImage = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    fuzz::StartObjectSystem([] {
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
        RegisterMeshClasses();
        RegisterCameraClasses();
    });
    CreateTagAndLayerTables();
    gStyleDevice = new RecordingGfxDevice();
    SetGfxDevice(gStyleDevice);
    gGraphicsCaps.maxTextureSize = 1024;
    CreateScreenManager();
    // The screen size is fixed here, before any style is drawn or measured.
    GetScreenManager()->SetScreenSize(640, 960);
    CreatePersistentManager();
    CreateBuiltinResourceManager();
    InitializeBuiltinResources();
    for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
    {
        const std::string name = row.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: each shader row whose name begins this way gets a shader, whatever follows the
        // prefix.
        if (row.classID != Shader::kClassID || name.rfind("Internal-GUITexture", 0) != 0)
            continue;
        auto* shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, row.cachedInstanceID, kMemBaseObject,
                                                          kCreateObjectDefault));
        // The row's whole name goes into the shader's name, extension included: a row
        // "Internal-GUITexture.shader" becomes "Hidden/Internal-GUITexture.shader".
        shader->ReplaceScript("Shader \"Hidden/" + name + "\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } "
                              "SubShader { Pass { SetTexture [_MainTex] { combine texture * primary } } } }");
    }
    // A font file that cannot be opened yields an empty byte vector further down, and setup
    // continues with it.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    gStyleFont = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gStyleFont->ResetToDefaults();
    gStyleFont->SetConvertCase(Font::kDynamicFont);
    gStyleFont->SetFontSize(16);
    gStyleFont->SetLineSpacing(19.0f);
    gStyleFont->SetAscent(15.0f);
    gStyleFont->SetFontNames({"DejaVu Sans"});
    gStyleFont->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    gStyleFont->SetTexture(
        PPtr<Texture>(static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault))));
    gStyleFont->PostLoad(3);
    // The default font is handed over only after its post-load, so styles never get a
    // half-configured one.
    GUIStyle::SetDefaultFont(gStyleFont);
    gStyleImage = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gStyleImage->InitTexture(24, 12, 4, 0, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One value type creates, reads, writes and deletes the style, so NewNative is paired with its
    // own DeleteNative.
    const ScriptEngineValueType& value = GetGUIStyleValueType();
    auto* style = static_cast<GUIStyle*>(value.NewNative());
    // An empty input skips the read and leaves the style as NewNative made it; the drawing and
    // measuring below still run.
    if (size > 0)
    {
        // The buffer and the reader over it are declared before the transfer, so they are
        // destroyed after it and outlive its use of them.
        DynamicArray<uint8_t> buffer;
        buffer.Assign(data, data + size);
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, size);
        value.TransferRead(style, transfer);
        transfer.GetCachedReader().End();
    }
    // The last byte serves twice: the reader's range covers it too, and its low four bits choose
    // the content. For example, 11 is 1 + 2 + 8, which gives text and an image, no tooltip, and
    // the last argument of Draw set.
    const uint8_t kind = size > 0 ? data[size - 1] : 0;
    GUIContent content;
    if ((kind & 1) != 0)
        content.text = u"Fuzz <b>label</b>\twith a tab\nand a second line";
    if ((kind & 2) != 0)
        content.image = gStyleImage->GetInstanceID();
    if ((kind & 4) != 0)
        content.tooltip = u"tip";

    InputEvent event;
    event.type = InputEvent::kRepaint;
    event.mousePositionX = 30;
    event.mousePositionY = 20;
    GUIState& state = GetGUIState();
    // The GUI state is handed the address of a local event, so it must be reset to null before
    // this function returns.
    state.SetCurrentEvent(&event);
    GUIClipState& clips = GetGUIClipState();
    clips.BeginEvent(event);
    // Push belongs between BeginEvent and EndEvent and needs its matching Pop. The mouse at (30,
    // 20) lies inside this clip rectangle.
    clips.Push(event, Rectf(10, 10, 200, 100), Vector2f(0, -5), Vector2f(0, 0), false);
    style->Draw(Rectf(5, 5, 150, 40), content, 7, (kind & 8) != 0);
    // This rectangle runs from -20 to 280 across and from 60 to 140 down, so it crosses the edges
    // of the 200 by 100 clip, while the one drawn before it fits inside.
    style->DrawWithStates(Rectf(-20, 60, 300, 80), content, true, true, true, true);
    // The measured sizes are discarded; the calls matter only for ending without a fault on
    // whatever style was read.
    style->CalcSize(content);
    style->CalcHeight(content, 120.0f);
    float minimum = 0.0f, maximum = 0.0f;
    style->CalcMinMaxWidth(content, minimum, maximum);
    // When bit 0 of the kind is clear no text was set, so character index 3 lies beyond the end of
    // the text.
    style->GetCursorPixelPosition(Rectf(0, 0, 100, 30), content, 3);
    clips.Pop(event);
    clips.EndEvent(event);
    // The event goes out of scope at the end of this function, and the GUI state outlives it.
    state.SetCurrentEvent(nullptr);
    gStyleDevice->ClearCalls();

    DynamicArray<uint8_t> written;
    MemoryCacheWriter writeCacher(written);
    BinaryWriteTransfer writer;
    writer.Init(0).InitWrite(writeCacher);
    value.TransferWrite(style, writer);
    // Writing is completed while the style and the target array both still exist; the style is
    // deleted only afterwards.
    writer.GetCachedWriter().CompleteWriting();
    value.DeleteNative(style);
    TextMeshGenerator::FlushAll();
    return 0;
}
