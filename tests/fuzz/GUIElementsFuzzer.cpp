// A GUIText and a GUITexture read from their stored bytes, as a bundle gives them, post-loaded on game
// objects, measured, hit-tested and drawn through the GUI texture material and the text meshes on the
// recording device, and written back. Malformed input must end in drawing (or skipping) safely.
//
// Input: two little-endian 16-bit lengths, then the text's and the texture's bytes (whatever the lengths
// leave; a short input gives the later part nothing).

#include "tests/fuzz/FuzzObjectSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/GUIElementsFuzzing.h"
#include "tests/support/RecordingGfxDevice.h"

#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/PersistentManager.h"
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
// Setup creates these four once, and each input then draws with the same ones, so a run must hand
// them on in a usable state.
RecordingGfxDevice* gDevice = nullptr;
Font* gFont = nullptr;
Material* gTextMaterial = nullptr;
Texture2D* gTexture = nullptr;

template<class T>
T* ProduceFuzzObject()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// The shader is created under the caller's instance ID: BuiltinRowID supplies the one cached for a
// builtin resource, while 0 is passed where no particular ID is needed. ReplaceScript then gives
// the empty object its program text.
Shader* MakeShader(const char* text, int instanceID)
{
    auto* shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
    shader->ReplaceScript(text);
    return shader;
}

// Class and name must both match, and the first such row wins. Without a match the result is 0,
// which MakeShader takes like any other ID, so a renamed resource raises no error here.
int BuiltinRowID(int classID, const char* name)
{
    for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        if (row.classID == classID && std::string(row.name) == name)
            return row.cachedInstanceID;
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    // ProduceObject creates objects by class ID, so the classes are registered here, ahead of the
    // first object made below.
    fuzz::StartObjectSystem([] {
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
        RegisterMeshClasses();
        RegisterCameraClasses();
    });
    CreateTagAndLayerTables();
    gDevice = new RecordingGfxDevice();
    SetGfxDevice(gDevice);
    gGraphicsCaps.maxTextureSize = 1024;
    // Padded textures on the device, so the main-texture scale of non-power-of-two sizes is taken.
    gGraphicsCaps.npotTextureSupport = 0;
    CreatePersistentManager();
    CreateBuiltinResourceManager();
    InitializeBuiltinResources();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 960));
    // The builtin table must be filled before this call, because the row lookup supplies the ID
    // under which the shader is made.
    MakeShader("Shader \"Hidden/Internal-GUITexture\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } "
               "SubShader { Pass { ZTest Always SetTexture [_MainTex] { combine texture * primary } } } }",
               BuiltinRowID(Shader::kClassID, "Internal-GUITexture.shader"));

    // If the font file cannot be opened, the stream iterators are equal at once, the font gets an
    // empty byte vector and setup goes on.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    gFont = ProduceFuzzObject<Font>();
    gFont->ResetToDefaults();
    gFont->SetConvertCase(Font::kDynamicFont);
    gFont->SetFontSize(16);
    gFont->SetLineSpacing(19.0f);
    gFont->SetAscent(15.0f);
    gFont->SetFontNames({"DejaVu Sans"});
    gFont->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    gFont->SetTexture(PPtr<Texture>(ProduceFuzzObject<Texture2D>()));
    // Post-loading comes last, when the mode, metrics, names, data and texture are all in place.
    gFont->PostLoad(3);
    gTextMaterial = Material::CreateMaterial(MakeShader("Shader \"Fuzz/Text\" { SubShader { Pass { Color (1, 1, 1, 1) } } }", 0), 0);

    gTexture = ProduceFuzzObject<Texture2D>();
    // Neither 100 nor 50 is a power of two. Padded to 128 by 64, the used part is 100/128 and
    // 50/64, a scale of 0.78125 both ways.
    gTexture->InitTexture(100, 50, 4, 0, 1);
    return 0;
}

// Every input gets two new game objects, while the font, material and texture are shared. Whatever
// is made or queued here is cleared before returning, so that one input does not influence the
// next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::GUIElementsInput input = fuzz::SplitGUIElementsInput(data, size);
    GameObject* textObject = CreateGameObjectWithFlags("text", false, 0, {"Transform", "GUIText"});
    GameObject* textureObject = CreateGameObjectWithFlags("texture", false, 0, {"Transform", "GUITexture"});
    auto* text = static_cast<GUIText*>(textObject->FindComponentOfExactClass(GUIText::kClassID));
    auto* texture = static_cast<GUITexture*>(textureObject->FindComponentOfExactClass(GUITexture::kClassID));
    // An empty part is not read at all, so its component keeps the state it was created with; its
    // data pointer may then be null.
    if (input.text.size > 0)
        fuzz::ReadObject(*text, input.text.data, input.text.size);
    if (input.texture.size > 0)
        fuzz::ReadObject(*texture, input.texture.data, input.texture.size);
    // Stored references name objects of the input's file: the elements stay on their game objects and
    // draw with the target's font, material and texture.
    text->SetGameObjectInternal(textObject);
    texture->SetGameObjectInternal(textureObject);
    text->SetFont(PPtr<Font>(gFont));
    text->SetMaterial(PPtr<Material>(gTextMaterial));
    texture->SetTexture(PPtr<Texture>(gTexture));
    // Taken as fractions of the 640 by 960 camera rectangle, 0.5 and 0.5 give (320, 480), the very
    // point hit-tested below.
    textObject->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 1.0f));
    textureObject->GetTransform()->SetLocalPosition(Vector3f(0.25f, 0.75f, 0.0f));
    // Activation and post-loading follow the reference changes, so both already see the right
    // owner and assets.
    textObject->Activate();
    textureObject->Activate();
    text->PostLoad(3);
    texture->PostLoad(3);

    const Rectf camera(0, 0, 640, 960);
    // The casts give both list entries one type, without which the loop's initializer list would
    // not compile.
    for (GUIElement* element : {static_cast<GUIElement*>(texture), static_cast<GUIElement*>(text)})
    {
        element->GetScreenRect(camera);
        element->HitTest(Vector2f(320, 480), camera);
        element->RenderGUIElement(camera);
    }
    // No input byte reaches this call: the rectangle, the borders and the colour are fixed.
    DrawGUITextureFullRect(Rectf(10, 20, 300, 200), gTexture, 4, 8, 2, 6, ColorRGBA32(255, 128, 0, 255), nullptr);
    // The device lives for the whole run, so its recorded calls are dropped after each input
    // instead of piling up.
    gDevice->ClearCalls();

    // The written bytes are not compared with the input; this step only has to finish without a
    // fault.
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(*text, written);
    fuzz::WriteObject(*texture, written);

    DestroyObjectImmediate(textObject);
    DestroyObjectImmediate(textureObject);
    // Changes are applied after both objects are destroyed, so none that their removal queued
    // stays for the next input. The registry may be null.
    if (GUIElementRegistry* registry = GetGUIElementRegistry())
        registry->ApplyPendingChanges();
    TextMeshGenerator::FlushAll();
    return 0;
}
