/*
 * Builds one long-lived UI scene and turns byte strings into the stored managed fields of its
 * components and back again. Start must run first, since it creates the objects and fixes the
 * component order that Read, Write and the index lookups share. After that a caller repeats Read,
 * Frame and Write on the same scene, and nothing resets it in between, so whatever one input or
 * frame leaves in a component is still there for the next. Stop undoes Start and comes last. The
 * splitting and joining helpers hold the byte layout, so the scene code works with one part per
 * component.
 */
#pragma once

// The UI components fuzz target's scene and input, shared with its seed generator. The scene: the engine's
// object model with the managed runtime and a recording device, an overlay canvas of 640 x 960 with a
// graphic raycaster and a canvas scaler; under it an object with a canvas renderer, a raw image, a layout
// element, a shadow and an aspect ratio fitter, and a masked object below it with an image (of a sprite),
// an outline, a position-as-UV1 effect and a content size fitter; and beside them a grid layout group of
// three cells, one holding a vertical group whose first child is a horizontal group of two rects; and a
// text in a static font whose printable characters are 10 x 10 boxes; and the widgets: a button, a toggle
// in a toggle group, a slider with its fill and handle, a scrollbar with its track and handle, and a
// scroll rect whose content holds the scrollbar.
// The input: one little-endian 16-bit length per component (see kComponentCount and Components()), then
// each component's stored managed fields; then the same again for the text and the widgets
// (kLateComponentCount of them, the text first). Included by the fuzz target and the seed generator, once each.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/GUIStyleValueTypes.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Effects/VertexEffects.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Graphics/Mask.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Layout/Fitters.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Layout/LayoutGroups.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/UIAssembly.h"
#include "Scripts/UI/Widgets/Button.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "Scripts/UI/Widgets/ScrollRect.h"
#include "Scripts/UI/Widgets/Scrollbar.h"
#include "Scripts/UI/Widgets/Slider.h"
#include "Scripts/UI/Widgets/Toggle.h"
#include "tests/support/BoxFont.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace uifuzz
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

// A view of one component's bytes inside the caller's input. It owns nothing, so the input has to
// outlive it, and a size of zero means there is nothing to read for that component.
struct ComponentPart
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The parts of the counted components; `rest` (if given) gets what follows them.
inline std::vector<ComponentPart> SplitComponentInput(const uint8_t* data, size_t size, size_t count, ComponentPart* rest = nullptr)
{
    // All parts start out empty, which is also the answer for an input too short to hold the
    // lengths. In that case `rest` is left as the caller passed it, so a default-constructed one
    // stays null with size zero and can be split again without harm.
    std::vector<ComponentPart> parts(count);
    const size_t header = count * 2;
    if (size < header)
        return parts;
    // From here on `at` never passes `size`: it starts at the header's end, which was just
    // checked, and moves by no more than the bytes that are left. That keeps `size - at` from
    // wrapping around.
    size_t at = header;
    for (size_t i = 0; i < count; ++i)
    {
        // The low byte comes first: the bytes 2C 01 give 0x012C, a length of 300.
        const size_t length = static_cast<size_t>(data[i * 2]) | (static_cast<size_t>(data[i * 2 + 1]) << 8);
        // A length that asks for too much is cut to what remains instead of being refused. With
        // two components and the bytes 03 00 05 00 followed by four more, the first part gets
        // three bytes, the second asks for five and gets one, and any later part or `rest` would
        // be empty.
        const size_t take = length < size - at ? length : size - at;
        parts[i].data = data + at;
        parts[i].size = take;
        at += take;
    }
    if (rest != nullptr)
    {
        // Whatever the counted parts did not use goes on to the next block, which has its own
        // lengths in front. The size is zero when the parts took everything.
        rest->data = data + at;
        rest->size = size - at;
    }
    return parts;
}

// The inverse of SplitComponentInput: all lengths first, then all bodies in the same order. A
// length has two bytes, so parts of up to 65535 bytes come back whole when the result is split
// with the same count.
inline std::vector<uint8_t> JoinComponentInput(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts)
    {
        bytes.push_back(static_cast<uint8_t>(part.size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>((part.size() >> 8) & 0xFF));
    }
    for (const std::vector<uint8_t>& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Uses the scene test fixture as a plain object: Start and Stop call its SetUp and TearDown
// directly instead of leaving that to a test runner. The component members are raw pointers to
// managed objects, which stay alive through the array in m_Kept.
class UiComponentsScene : public ScriptingSceneTest
{
public:
    // These counts are part of the input format. The first block opens with 14 lengths (28 bytes)
    // and the second with 7 (14 bytes), so changing either one changes how existing inputs are
    // divided.
    static constexpr size_t kComponentCount = 14;
    static constexpr size_t kLateComponentCount = 7;

    // startRuntime: false when another scene of the process already started the managed runtime.
    void Start(bool startRuntime)
    {
        if (startRuntime)
        {
            // Classes and the modules' call tables are handed over before the runtime starts. The
            // other branch finds the runtime already running, so it registers only the UI classes
            // and the two call tables, and does so directly.
            VE::RegisterEngineClasses();
            UIL::RegisterUIClasses();
            AddModuleInternalCalls(kUIInternalCalls);
            AddModuleInternalCalls(kGUIStyleInternalCalls);
            RegisterEngineInternalCalls();
            dorvan_start_runtime("DORVAN Root Domain");
        }
        else
        {
            UIL::RegisterUIClasses();
            RegisterInternalCalls(kUIInternalCalls);
            RegisterInternalCalls(kGUIStyleInternalCalls);
        }
        // Layout groups store their margins as the engine's offset record.
        InstallGUIStyleValueTypes();
        SetUp();
        // The device is a member of this scene and is installed by address, so the scene must stay
        // alive until Stop has taken it out again.
        SetGfxDevice(&m_Device);
        RegisterInternalCalls(kGraphicsInternalCalls);
        RegisterInternalCalls(kShaderInternalCalls);
        RegisterInternalCalls(kScreenSystemInternalCalls);
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(640, 960);
        // Held in an optional so that the installed rules last from here until Stop resets them,
        // instead of ending with this function.
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        // Every UI script class that is added to an object further down is listed here, and its
        // script asset exists before the first component is added. A new kind of component in the
        // scene needs an entry too.
        for (dorvan::Class* klass : {UIL::RawImage::StaticClass(), UIL::LayoutElement::StaticClass(), UIL::GraphicRaycaster::StaticClass(),
                                     UIL::EventSystem::StaticClass(), UIL::Image::StaticClass(), UIL::Mask::StaticClass(),
                                     UIL::Shadow::StaticClass(), UIL::Outline::StaticClass(), UIL::PositionAsUV1::StaticClass(),
                                     UIL::ContentSizeFitter::StaticClass(), UIL::AspectRatioFitter::StaticClass(),
                                     UIL::CanvasScaler::StaticClass(), UIL::GridLayoutGroup::StaticClass(),
                                     UIL::VerticalLayoutGroup::StaticClass(), UIL::HorizontalLayoutGroup::StaticClass(),
                                     UIL::Text::StaticClass(), UIL::Button::StaticClass(), UIL::Toggle::StaticClass(),
                                     UIL::ToggleGroup::StaticClass(), UIL::Slider::StaticClass(), UIL::Scrollbar::StaticClass(),
                                     UIL::ScrollRect::StaticClass(), UIL::InputField::StaticClass()})
            CreateScriptAssetForClass(klass);

        GameObject* canvasObject = Produce<GameObject>();
        AddComponentWithScriptClass(*canvasObject, ::RectTransform::kClassID);
        AddComponentWithScriptClass(*canvasObject, UI::Canvas::kClassID);
        static_cast<UI::Canvas*>(canvasObject->FindComponentOfExactClass(UI::Canvas::kClassID))->SetRenderMode(0);
        canvasObject->Activate();
        GameObject* object = Produce<GameObject>();
        AddComponentWithScriptClass(*object, ::RectTransform::kClassID);
        object->GetTransform()->SetParent(canvasObject->GetTransform(), Transform::kLocalPositionStays);
        AddComponentWithScriptClass(*object, UI::CanvasRenderer::kClassID);
        object->Activate();
        m_Raycaster = dorvan::Cast<UIL::GraphicRaycaster>(Managed<VE::GameObject>(canvasObject)->AddComponent(VE::TypeOf<UIL::GraphicRaycaster>()));
        m_Image = dorvan::Cast<UIL::RawImage>(Managed<VE::GameObject>(object)->AddComponent(VE::TypeOf<UIL::RawImage>()));
        m_Element = dorvan::Cast<UIL::LayoutElement>(Managed<VE::GameObject>(object)->AddComponent(VE::TypeOf<UIL::LayoutElement>()));
        auto* shadow = Add<UIL::Shadow>(object);
        auto* mask = Add<UIL::Mask>(object);
        auto* aspect = Add<UIL::AspectRatioFitter>(object);
        auto* scaler = Add<UIL::CanvasScaler>(canvasObject);
        GameObject* masked = Produce<GameObject>();
        AddComponentWithScriptClass(*masked, ::RectTransform::kClassID);
        masked->GetTransform()->SetParent(object->GetTransform(), Transform::kLocalPositionStays);
        AddComponentWithScriptClass(*masked, UI::CanvasRenderer::kClassID);
        masked->Activate();
        m_Sprited = Add<UIL::Image>(masked);
        auto* texture = dorvan::New<VE::Texture2D>();
        texture->Ctor(8, 8);
        // The sprite covers the whole 8 x 8 texture and has its pivot in the middle.
        m_Sprited->set_sprite(VE::Sprite::Create(texture, VE::Rect(0, 0, 8, 8), VE::Vector2(0.5f, 0.5f)));
        auto* outline = Add<UIL::Outline>(masked);
        auto* uv1 = Add<UIL::PositionAsUV1>(masked);
        auto* fitter = Add<UIL::ContentSizeFitter>(masked);
        // The order of the MakeRect calls gives the order of the children: the grid gets the
        // column and two plain rects, the column gets the row and then a plain rect, and the row
        // gets two. Layout groups are thus nested three deep, so a rebuild has to carry sizes
        // through several levels.
        GameObject* gridObject = MakeRect(canvasObject);
        auto* grid = Add<UIL::GridLayoutGroup>(gridObject);
        GameObject* columnObject = MakeRect(gridObject);
        auto* column = Add<UIL::VerticalLayoutGroup>(columnObject);
        MakeRect(gridObject);
        MakeRect(gridObject);
        GameObject* rowObject = MakeRect(columnObject);
        auto* row = Add<UIL::HorizontalLayoutGroup>(rowObject);
        MakeRect(columnObject);
        MakeRect(rowObject);
        MakeRect(rowObject);
        m_Grid = grid;
        m_Font = Produce<Font>();
        SetUpBoxFont(*m_Font);
        GameObject* textObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*textObject, UI::CanvasRenderer::kClassID);
        m_Text = Add<UIL::Text>(textObject);
        m_Text->set_font(Managed<VE::Font>(m_Font));
        // The text has a style tag and a line break, so the label is more than a single run of
        // plain characters even before any input is read.
        m_Text->set_text(dorvan::NewStringUtf8("Hay <b>bale</b>\nOat"));
        GameObject* buttonObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*buttonObject, UI::CanvasRenderer::kClassID);
        Add<UIL::RawImage>(buttonObject);
        m_Button = Add<UIL::Button>(buttonObject);
        GameObject* toggleObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*toggleObject, UI::CanvasRenderer::kClassID);
        Add<UIL::RawImage>(toggleObject);
        m_ToggleGroup = Add<UIL::ToggleGroup>(canvasObject);
        m_Toggle = Add<UIL::Toggle>(toggleObject);
        // The checkmark is the same graphic as the highlight, so both of the toggle's visual
        // states act on one object.
        m_Toggle->m_Checkmark = m_Toggle->m_HighlightGraphic;
        m_Toggle->set_ownerGroup(m_ToggleGroup);
        GameObject* sliderObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*sliderObject, UI::CanvasRenderer::kClassID);
        Add<UIL::RawImage>(sliderObject);
        m_Slider = Add<UIL::Slider>(sliderObject);
        // Fill and handle are siblings under one area rect, so both are placed within the same
        // parent.
        GameObject* sliderArea = MakeRect(sliderObject);
        m_Slider->set_fill(Managed<VE::RectTransform>(MakeRect(sliderArea)->GetTransform()));
        m_Slider->set_handle(Managed<VE::RectTransform>(MakeRect(sliderArea)->GetTransform()));
        GameObject* scrollbarObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*scrollbarObject, UI::CanvasRenderer::kClassID);
        Add<UIL::RawImage>(scrollbarObject);
        m_Scrollbar = Add<UIL::Scrollbar>(scrollbarObject);
        // The inner MakeRect makes the track and the outer one the thumb inside it, so the thumb's
        // parent is not the scrollbar's own rect.
        m_Scrollbar->set_thumb(Managed<VE::RectTransform>(MakeRect(MakeRect(scrollbarObject))->GetTransform()));
        GameObject* viewObject = MakeRect(canvasObject);
        m_ScrollRect = Add<UIL::ScrollRect>(viewObject);
        m_ScrollRect->content = Managed<VE::RectTransform>(MakeRect(viewObject)->GetTransform());
        // The scrollbar is a child of the canvas, next to the view, and only this setter ties it
        // to the scroll rect. Moving one can therefore move the other.
        m_ScrollRect->set_yScrollbar(m_Scrollbar);
        GameObject* fieldObject = MakeRect(canvasObject);
        AddComponentWithScriptClass(*fieldObject, UI::CanvasRenderer::kClassID);
        Add<UIL::RawImage>(fieldObject);
        m_InputField = Add<UIL::InputField>(fieldObject);
        // The field uses the scene's one text component as its label. That component is also the
        // first late part of the input, so stored text fields affect how the field behaves, and
        // typing into the field changes the text that Write stores.
        m_InputField->set_labelText(m_Text);
        GameObject* eventsObject = Produce<GameObject>();
        AddComponentWithScriptClass(*eventsObject, ::Transform::kClassID);
        eventsObject->Activate();
        auto* system = dorvan::Cast<UIL::EventSystem>(Managed<VE::GameObject>(eventsObject)->AddComponent(VE::TypeOf<UIL::EventSystem>()));
        // The slots are 14 components, then the pointer event, the hit list, the texture and the
        // text, then the 7 late components and the input field: 14 + 5 + 7 = 26, with the field in
        // slot 25. The text appears twice because it is also the first late component.
        m_Kept.emplace(dorvan::NewArrayOf<dorvan::Object*>(kComponentCount + 5 + kLateComponentCount));
        dorvan::Array<dorvan::Object*>* kept = m_Kept->Get();
        // This order is the order of the parts in the input and also what the fixed indices rely
        // on: 5 is the aspect ratio fitter, 6 the canvas scaler, and 11 to 13 are the layout
        // groups. Inserting an entry means updating those uses in Frame and Stop.
        dorvan::Object* components[kComponentCount] = {m_Image, m_Element, m_Raycaster, shadow, mask, aspect, scaler, m_Sprited, outline, uv1, fitter,
                                                         grid, column, row};
        for (size_t i = 0; i < kComponentCount; ++i)
        {
            kept->Data()[i] = components[i];
            m_Components[i] = components[i];
        }
        m_System = system;
        // One pointer event and one hit list serve all frames. Their fields keep the values of the
        // last use, so each step in Frame sets what it depends on.
        kept->Data()[kComponentCount] = m_Pointer = UIL::PointerEventInfo::New(system);
        kept->Data()[kComponentCount + 1] = m_Hits = dorvan::List<UIL::RaycastInfo>::New();
        kept->Data()[kComponentCount + 2] = texture;
        kept->Data()[kComponentCount + 3] = m_Text;
        // The text has to stay at index 0, because Read treats that part separately and loops over
        // the others from index 1.
        dorvan::Object* late[kLateComponentCount] = {m_Text, m_Button, m_Toggle, m_ToggleGroup, m_Slider, m_Scrollbar, m_ScrollRect};
        for (size_t i = 0; i < kLateComponentCount; ++i)
        {
            kept->Data()[kComponentCount + 4 + i] = late[i];
            m_Late[i] = late[i];
        }
        kept->Data()[kComponentCount + 4 + kLateComponentCount] = m_InputField;
    }
    // Takes the scene down while its objects can still be reached: margins (indices 11 to 13, the
    // layout groups) are finalised and the font watch is cleared before m_Kept lets go of the
    // managed objects. The installed rules end before TearDown, and the device is taken out last.
    void Stop()
    {
        // The groups' margin records are native and freed by finalisation, which does not run at exit.
        for (size_t i = 11; i < kComponentCount; ++i)
            if (VE::RectOffset* margins = component<UIL::LayoutGroupBase>(i)->margins())
                margins->Finalize();
        UIL::FontTextureWatch::ForgetAll();
        m_Kept.reset();
        m_Rules.reset();
        TearDown();
        ReleaseScreenManager();
        SetGfxDevice(nullptr);
    }
    // The test framework's base class asks for a body. There is none to run here, since the
    // callers drive the scene themselves.
    void TestBody() override {}
    // Registers the native classes the scene builds on. Font is added by itself because Start
    // produces one directly.
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        Font::AddToClassRegistry();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "VornaEngine.UI.dll"}; }

    // Goes from a native object to its managed counterpart, making the wrapper on first use, so it
    // can be called again for the same object.
    template<class T>
    static T* Managed(Object* object)
    {
        return dorvan::Cast<T>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(object)));
    }

    // Makes an active object with nothing but a rect transform. It is parented before it is
    // activated, so it never becomes active outside its place in the hierarchy.
    GameObject* MakeRect(GameObject* parent)
    {
        GameObject* object = Produce<GameObject>();
        AddComponentWithScriptClass(*object, ::RectTransform::kClassID);
        object->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        object->Activate();
        return object;
    }

    // Adds the component through the managed AddComponent, as a script would, and not by building
    // the component natively.
    template<class T>
    static T* Add(GameObject* object)
    {
        return dorvan::Cast<T>(Managed<VE::GameObject>(object)->AddComponent(VE::TypeOf<T>()));
    }

    UIL::RawImage* image() const { return m_Image; }
    UIL::Image* sprited() const { return m_Sprited; }
    UIL::Text* text() const { return m_Text; }
    UIL::Slider* slider() const { return m_Slider; }
    UIL::Scrollbar* scrollbar() const { return m_Scrollbar; }
    UIL::Toggle* toggle() const { return m_Toggle; }
    UIL::ScrollRect* scrollRect() const { return m_ScrollRect; }
    // The index is a position in Start's component array, and T has to match the class stored
    // there, for example CanvasScaler for 6.
    template<class T>
    T* component(size_t index) const
    {
        return dorvan::Cast<T>(m_Components[index]);
    }
    UIL::LayoutElement* element() const { return m_Element; }
    UIL::GraphicRaycaster* raycaster() const { return m_Raycaster; }

    // Reads the three components' fields; an empty part leaves that component as it is.
    void Read(const uint8_t* data, size_t size) const
    {
        // Stays empty when the input is shorter than the first 28 bytes of lengths. The later
        // splits then yield empty parts too, so no field is read, but the refresh calls below
        // still run on the current values.
        ComponentPart rest;
        const std::vector<ComponentPart> parts = SplitComponentInput(data, size, kComponentCount, &rest);
        for (size_t i = 0; i < kComponentCount; ++i)
            ReadOne(m_Components[i], parts[i]);
        ComponentPart afterLate;
        const std::vector<ComponentPart> late = SplitComponentInput(rest.data, rest.size, kLateComponentCount, &afterLate);
        // The input field's part follows the widgets' (older inputs without it keep their meaning).
        const std::vector<ComponentPart> field = SplitComponentInput(afterLate.data, afterLate.size, 1);
        // A single part with its own two-byte length. It is read ahead of the widgets and the
        // text, so an exception from one of those does not keep the field from being read.
        ReadOne(m_InputField, field[0]);
        // Widgets read before the text, whose part may throw; then what their enabling would redo.
        for (size_t i = 1; i < kLateComponentCount; ++i)
            ReadOne(m_Late[i], late[i]);
        // Reading writes straight into the fields and runs no setter. These calls bring the
        // derived state of the scrollbar and the slider back in line, and pass each stored value
        // through SetValue once more.
        m_Scrollbar->OnAfterDeserialize();
        m_Scrollbar->RefreshTrack();
        m_Scrollbar->SetValue(m_Scrollbar->rawValue, false);
        m_Slider->RefreshReferences();
        m_Slider->SetValue(m_Slider->m_Current, false);
        // From here `rest` is just a name for the text's part; the bytes it held before have
        // already been split.
        rest = late[0];
        // The text's font is set again through its setter, as loading re-enables the component, so that
        // the font-texture watch follows a font the stored bytes changed.
        VE::Font* previous = m_Text->m_FontSettings.m_Font;
        try
        {
            ReadOne(m_Text, rest);
        }
        catch (...)
        {
            // A read that fails midway may already have replaced the font. Putting the old one
            // back keeps the text on the font it was last set to through the setter. The exception
            // then leaves Read, so the hooks below do not run for that input.
            m_Text->m_FontSettings.m_Font = previous;
            throw;
        }
        m_Text->m_FontSettings.OnAfterDeserialize();
        VE::Font* stored = m_Text->m_FontSettings.m_Font;
        // The old font goes back first so that the setter sees a real change from the old font to
        // the stored one. Called with the stored font already in place, it would have no way to
        // tell which font the text is leaving.
        m_Text->m_FontSettings.m_Font = previous;
        m_Text->set_font(stored);
        m_Sprited->OnAfterDeserialize();
        m_Grid->OnAfterDeserialize();
    }
    // Reads one part over a live component, using the object's actual class to decide which fields
    // to expect. An empty part returns early, so the component keeps its present values instead of
    // being read from zero bytes.
    static void ReadOne(dorvan::Object* component, const ComponentPart& part)
    {
        if (part.size == 0)
            return;
        DynamicArray<uint8_t> buffer;
        // The cached reader works on a DynamicArray, so the bytes are copied. The buffer is
        // declared before the reader and so outlives it.
        buffer.Assign(part.data, part.data + part.size);
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(0);
        // The end of the readable range is the end of this part, not of the whole input, so one
        // component's fields are not meant to run on into the next one's bytes.
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, component, component->GetClass(), nullptr);
        transfer.GetCachedReader().End();
    }

    std::vector<uint8_t> WriteOne(dorvan::Object* component, dorvan::Class* klass) const
    {
        DynamicArray<uint8_t> buffer;
        {
            // The inner scope completes the writing and destroys the writer and its cache before
            // the buffer is copied out below.
            MemoryCacheWriter cacher(buffer);
            BinaryWriteTransfer transfer;
            transfer.Init(0).InitWrite(cacher);
            TransferScriptInstanceWrite(transfer, component, klass, nullptr);
            transfer.GetCachedWriter().CompleteWriting();
        }
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    // The three components' fields as the engine stores them, joined as the input.
    std::vector<uint8_t> Write() const
    {
        // Three blocks are written one after another, 14 parts, 7 parts and 1 part, in the order
        // Read takes them, so the result can be read again. The lengths alone take 28 + 14 + 2 =
        // 44 bytes, which is the smallest possible result. After a Frame this gives the state the
        // frame left behind, not the bytes that were read.
        std::vector<std::vector<uint8_t>> parts;
        for (dorvan::Object* component : m_Components)
            parts.push_back(WriteOne(component, component->GetClass()));
        std::vector<uint8_t> bytes = JoinComponentInput(parts);
        std::vector<std::vector<uint8_t>> lateParts;
        for (dorvan::Object* component : m_Late)
            lateParts.push_back(WriteOne(component, component->GetClass()));
        const std::vector<uint8_t> late = JoinComponentInput(lateParts);
        bytes.insert(bytes.end(), late.begin(), late.end());
        const std::vector<uint8_t> field = JoinComponentInput({WriteOne(m_InputField, m_InputField->GetClass())});
        bytes.insert(bytes.end(), field.begin(), field.end());
        return bytes;
    }

    // One frame of the canvases: the components marked dirty as their setters would, the update queue's
    // layout and graphic stages, the canvases laid out and drawn, and a pointer at a few points.
    void Frame()
    {
        // Marking comes before RunUpdate because Read changes fields without telling the update
        // queue. Without these marks the new values might not be rebuilt in this frame.
        m_Image->MarkAllDirty();
        m_Sprited->MarkAllDirty();
        m_Text->MarkAllDirty();
        UIL::LayoutRebuildEntry::MarkForRebuild(m_Text->get_rectTransform());
        UIL::LayoutRebuildEntry::MarkForRebuild(m_Image->get_rectTransform());
        UIL::LayoutRebuildEntry::MarkForRebuild(m_Sprited->get_rectTransform());
        m_Grid->MarkDirty();
        component<UIL::CanvasScaler>(6)->Apply();
        component<UIL::AspectRatioFitter>(5)->UpdateRect();
        // Layout and graphics are rebuilt before the two canvas hooks, so what gets drawn comes
        // from the fields just read.
        UIL::CanvasUpdateQueue::RunUpdate();
        UI::CanvasLayoutHook();
        UI::CanvasRenderOverlaysHook();
        for (const VE::Vector2& point : {VE::Vector2(320, 480), VE::Vector2(0, 0), VE::Vector2(700, 100)})
        {
            // The points are the middle of the 640 x 960 screen, its corner, and one past its
            // right edge, as 700 is more than 640.
            m_Pointer->position = point;
            // The list is shared by all points and frames, so it is emptied to keep earlier hits
            // out of this raycast.
            m_Hits->Clear();
            m_Raycaster->Raycast(m_Pointer, m_Hits);
            (void)m_Sprited->AcceptsRaycastLocation(point, nullptr);
        }
        (void)UIL::LayoutUtility::WidthPreferred(m_Image->get_rectTransform());
        (void)UIL::LayoutUtility::HeightFlexible(m_Image->get_rectTransform());
        // The widgets under a pointer: pressed, dragged, released, clicked, moved by arrows.
        UIL::EventSystem::SetCurrent(m_System);
        // One move event is reused, and only its direction changes between calls.
        auto* move = UIL::AxisEventInfo::New(m_System);
        for (const VE::Vector2& point : {VE::Vector2(0, 0), VE::Vector2(30, -20), VE::Vector2(-500, 700)})
        {
            m_Pointer->position = point;
            for (UIL::Selectable* widget : {static_cast<UIL::Selectable*>(m_Button), static_cast<UIL::Selectable*>(m_Toggle),
                                            static_cast<UIL::Selectable*>(m_Slider), static_cast<UIL::Selectable*>(m_Scrollbar)})
            {
                // Each widget gets a full enter, press, release and exit before the next one is
                // tried, so none is left pressed when the arrow moves or the next point follow.
                widget->HandlePointerEnter(m_Pointer);
                widget->HandlePointerDown(m_Pointer);
                widget->HandlePointerUp(m_Pointer);
                widget->HandlePointerExit(m_Pointer);
                for (UIL::MoveDir direction : {UIL::MoveDir::Left, UIL::MoveDir::Up, UIL::MoveDir::Right, UIL::MoveDir::Down})
                {
                    move->moveDir = direction;
                    widget->HandleMove(move);
                }
            }
            m_Button->HandlePointerClick(m_Pointer);
            m_Toggle->HandlePointerClick(m_Pointer);
            // The drags come after the release above and with no new press, so the handlers also
            // have to cope with a drag that no press at this point led to.
            m_Slider->HandleDrag(m_Pointer);
            m_Scrollbar->HandleDragBegin(m_Pointer);
            m_Scrollbar->HandleDrag(m_Pointer);
            m_Scrollbar->StepTowardsPointer(m_Pointer);
        }
        m_Slider->PlaceFillAndHandle();
        m_Scrollbar->PlaceThumb();
        // The scroll rect dragged, wheeled, run for a frame and placed by its normalized position.
        m_Pointer->position = VE::Vector2(0, 0);
        // Set now but meant for HandleScroll further down; the pointer keeps it through the drag.
        m_Pointer->scrollDelta = VE::Vector2(3, -7);
        m_ScrollRect->HandleDragPrepare(m_Pointer);
        m_ScrollRect->HandleDragBegin(m_Pointer);
        // The drag began at (0, 0), so the pointer has now travelled 40 across and -90 along y.
        // LateUpdate runs once while the drag is in progress and once after it has ended and the
        // wheel has turned, covering both states.
        m_Pointer->position = VE::Vector2(40, -90);
        m_ScrollRect->HandleDrag(m_Pointer);
        m_ScrollRect->LateUpdate();
        m_ScrollRect->HandleDragEnd(m_Pointer);
        m_ScrollRect->HandleScroll(m_Pointer);
        m_ScrollRect->LateUpdate();
        m_ScrollRect->set_relativePosition(VE::Vector2(0.25f, 0.75f));
        (void)m_ToggleGroup->AnyOn();
        // Editing comes last because it changes the shared text and leaves settings such as the
        // content kind on the field. ShowInputField then works with those settings.
        EditInputField();
        ShowInputField();
        (void)m_Text->WidthPreferred();
        (void)m_Text->HeightPreferred();
    }

    UIL::InputField* inputField() const { return m_InputField; }

    // The input field edited in place: focused, typed on (every validation kind's characters, a pasted
    // string with control characters and a surrogate pair), moved through by keys with and without
    // modifiers, its text set past any limit, then cancelled and ended; the filter asked of every kind.
    void EditInputField() const
    {
        // For the length of this function the keyboard query answers false, so the field is edited
        // in place. The scope puts the former query back even when a managed exception leaves
        // early. The plus sign turns the lambda into a plain function pointer.
        ScopedInstall<UIL::KeyboardSupportQuery> inPlace{UIL::gKeyboardSupportQuery, +[] { return false; }};
        UIL::InputField* field = m_InputField;
        field->RefreshLabel();
        // Each start of editing in this class is followed by a LateUpdate before any input is
        // sent, so work the field puts off until its frame update is done by then.
        field->BeginEditing();
        field->LateUpdate();
        // The last symbol before the tilde takes two UTF-16 units, so code that handles the input
        // one unit at a time meets both halves.
        field->AddInput(dorvan::NewString(u"Jo 'hn 12.-5@x..y\n\t\xd83c\xdf3e~"));
        auto* e = dorvan::New<VE::Event>();
        e->Ctor();
        e->SetType(4);
        // Each of the 17 keys is sent under each of the four modifier sets, which makes 68 key
        // events. They act on the same text one after another, so earlier keys decide what later
        // ones find.
        const int32_t keys[] = {8, 127, 278, 279, 97, 99, 118, 120, 276, 275, 273, 274, 13, 271, 9, 0, 65};
        for (int32_t modifiers : {0, VE::EventModifiers::Shift, VE::EventModifiers::Control,
                                  VE::EventModifiers::Control | VE::EventModifiers::Shift})
            for (int32_t key : keys)
            {
                e->SetKeyCode(key);
                e->SetModifiers(modifiers);
                // Key 0 carries the letter q. The others carry their own code as a UTF-16 unit, so
                // 97 gives the letter a and 278 gives the unit 0x0116.
                e->SetCharacter(key == 9 ? u'\t' : key == 13 ? u'\r' : static_cast<char16_t>(key == 0 ? u'q' : key));
                if (field->HandleKey(e) == UIL::InputEditResult::StopEditing)
                {
                    // A key may end the editing. Starting again at once means the remaining keys
                    // still reach a field that is being edited.
                    field->EndEditing();
                    field->BeginEditing();
                    field->LateUpdate();
                }
            }
        (void)field->SelectedText();
        // Starts at -1 so that the filter also meets a kind below zero. Nine kinds, ten characters
        // and four positions make 360 calls; the last character is half of a surrogate pair, and
        // the positions include a negative one.
        for (int32_t kind = -1; kind < 8; ++kind)
        {
            field->validationKind = static_cast<UIL::InputValidationKind>(kind);
            for (char16_t c : std::u16string_view(u"aZ9 '.@-+\xd83c"))
                for (int32_t pos : {-3, 0, 1, 1000})
                    (void)field->ValidateChar(field->get_text(), pos, c);
        }
        // The loop above overwrote the stored validation kind, so a content kind is chosen anew
        // before the text is set.
        field->set_contentKind(UIL::InputContentKind::PersonName);
        field->set_text(dorvan::NewString(u"far beyond any limit"));
        // The text just set has 20 characters if it is kept whole, so -5 and 1000 lie on either
        // side of the valid positions 0 to 20. The deletions and caret moves that follow start
        // from whatever the two setters make of them.
        field->set_caretIndex(-5);
        field->set_focusIndex(1000);
        field->DeleteBackward();
        field->ForwardDelete();
        field->CaretLeft(true, true);
        field->CaretRight(false, true);
        e->SetKeyCode(27);
        e->SetModifiers(0);
        if (field->HandleKey(e) == UIL::InputEditResult::StopEditing)
            field->EndEditing();
        // Runs whatever the key returned. If editing was already ended just above, this is a
        // second call, so ending twice is covered as well.
        field->EndEditing();
    }

    // What the input field shows while edited in place: its caret and selection drawn, a press and a drag
    // inside and far outside the label (the window scrolling over frames), the caret blinking over frames
    // at the stored rate, line moves on its own layout, then the end of editing.
    void ShowInputField()
    {
        // Needed again because the install in EditInputField ended with that function.
        ScopedInstall<UIL::KeyboardSupportQuery> inPlace{UIL::gKeyboardSupportQuery, +[] { return false; }};
        UIL::InputField* field = m_InputField;
        field->hideMobileInput = true;
        field->BeginEditing();
        field->LateUpdate();
        field->AddInput(dorvan::NewString(u"HI there,\nfar beyond the label's width. \xd83c\xdf3e"));
        // The label is rebuilt with the typed text before the first press, so that positions are
        // looked up in the current layout and not in the one from before typing.
        UIL::CanvasUpdateQueue::RunUpdate();
        m_Pointer->button = UIL::PointerButton::Left;
        // Two points are on the screen and two are far off it, in opposite directions, so a drag
        // can pull the visible window of the text both ways.
        for (const VE::Vector2& point : {VE::Vector2(320, 480), VE::Vector2(300, 470), VE::Vector2(5000, -300), VE::Vector2(-800, 2000)})
        {
            m_Pointer->position = point;
            field->HandlePointerDown(m_Pointer);
            field->HandleDragBegin(m_Pointer);
            field->HandleDrag(m_Pointer);
            // Two frames of 0.06 per point let work that is spread over frames advance while the
            // drag is still going on. The drag is ended only once, after the last point.
            RunFrame(0.06);
            RunFrame(0.06);
            UIL::CanvasUpdateQueue::RunUpdate();
        }
        field->HandleDragEnd(m_Pointer);
        field->CaretUp(true, true);
        field->CaretDown(false, true);
        field->RefreshLabel();
        // A longer frame than those above, with no drag going on, gives the caret time to blink
        // before the label is rebuilt.
        RunFrame(0.3);
        UIL::CanvasUpdateQueue::RunUpdate();
        field->EndEditing();
        // One more update after editing has ended, so rebuilds caused by ending are handled in
        // this frame and not left to the next input.
        UIL::CanvasUpdateQueue::RunUpdate();
    }

private:
    // Installed by address in Start. As the first member it is destroyed after all the others.
    ProgramOwningGfxDevice m_Device;
    UIL::RawImage* m_Image = nullptr;
    UIL::Image* m_Sprited = nullptr;
    // The same object as index 11 of m_Components, kept by its own type for the calls in Read and
    // Frame.
    UIL::GridLayoutGroup* m_Grid = nullptr;
    UIL::Text* m_Text = nullptr;
    UIL::Button* m_Button = nullptr;
    UIL::Toggle* m_Toggle = nullptr;
    UIL::ToggleGroup* m_ToggleGroup = nullptr;
    UIL::Slider* m_Slider = nullptr;
    UIL::Scrollbar* m_Scrollbar = nullptr;
    UIL::ScrollRect* m_ScrollRect = nullptr;
    UIL::InputField* m_InputField = nullptr;
    // Same objects as the typed members above, in input order; Read and Write loop over this
    // array.
    dorvan::Object* m_Late[kLateComponentCount] = {};
    UIL::EventSystem* m_System = nullptr;
    // The native font, not its managed wrapper.
    Font* m_Font = nullptr;
    dorvan::Object* m_Components[kComponentCount] = {};
    UIL::LayoutElement* m_Element = nullptr;
    UIL::GraphicRaycaster* m_Raycaster = nullptr;
    UIL::PointerEventInfo* m_Pointer = nullptr;
    dorvan::List<UIL::RaycastInfo>* m_Hits = nullptr;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    // The handle that keeps the managed objects alive. The raw pointers above are not to be used
    // once Stop has reset it.
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Kept;
};
}  // namespace uifuzz
