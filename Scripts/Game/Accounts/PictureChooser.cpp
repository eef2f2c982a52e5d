/*
 * Builds a grid of pictures once, in Start, and shows a chosen one larger or apart in a preview
 * object. Start makes one item from a prefab for each texture in the pictures list, so the list
 * has to be set before Start runs; later changes to it do not reach the grid. A click on a
 * PictureItem reads the texture back from its own widget and hands it to the chooser through the
 * static Instance.
 */
#include "Scripts/Game/Accounts/PictureChooser.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

namespace FarmGame
{
using VornaEngine::GameObject;

PictureChooser* PictureChooser::Instance = nullptr;

void PictureChooser::Start()
{
    root = FindUnderUiRoot(Literals::kAvatarRootPath);
    itemPrefab = dorvan::As<GameObject>(VornaEngine::Resources::Load(dorvan::NewStringUtf8(Literals::kPictureItemResource),
                                                                     VornaEngine::TypeOf<GameObject>()));
    grid = FindChild(root, Literals::kAvatarListPath);
    preview = FindChild(root, Literals::kChooserPreviewPath);
    // Without a list the grid stays empty, but the preview has been found already, so SetPreview
    // still works.
    if (pictures == nullptr)
        return;
    for (int32_t i = 0; i < pictures->Count(); ++i)
    {
        auto* item = dorvan::As<GameObject>(VornaEngine::Object::Instantiate(
            dorvan::NullCheck(itemPrefab), VornaEngine::Vector3{0.0f, 0.0f, 0.0f}, VornaEngine::Quaternion::identity()));
        VornaEngine::Transform* placed = dorvan::NullCheck(item)->GetTransform();
        // The parent is set first because local scale is relative to it; attaching the item
        // afterwards could alter a scale set earlier.
        placed->SetParent(grid->GetTransform());
        placed->SetLocalScale({1.0f, 1.0f, 1.0f});
        dorvan::NullCheck(FindChild(item, Literals::kPhotoChildName)->GetComponent<Kiru::UITextureWidget>())
            ->SetMainTexture(pictures->Get(i));
    }
    // The layout runs once, after the last item is attached, so that it places all of them.
    dorvan::NullCheck(grid->GetComponent<Kiru::UIGrid>())->Reposition();
}

void PictureChooser::SetPreview(VornaEngine::Texture* texture)
{
    // Items and the preview use the same child name for the object that carries the texture
    // widget.
    dorvan::NullCheck(FindChild(preview, Literals::kPhotoChildName)->GetComponent<Kiru::UITextureWidget>())
        ->SetMainTexture(texture);
}

void PictureItem::Select()
{
    // GetComponent looks on this component's own object, so PictureItem must sit on the object
    // that holds the texture widget, not on a parent of it.
    auto* picture = dorvan::NullCheck(GetComponent<Kiru::UITextureWidget>());
    dorvan::NullCheck(PictureChooser::Instance)->SetPreview(picture->GetMainTexture());
}

DORVAN_DEFINE_CLASS(PictureChooser, "", "PictureChooser", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&PictureChooser::Ctor>();
    c.StaticField("Instance", &PictureChooser::Instance);
    c.Field("root", &PictureChooser::root);
    c.Field("itemPrefab", &PictureChooser::itemPrefab);
    c.Field("grid", &PictureChooser::grid);
    c.Field("preview", &PictureChooser::preview);
    c.Field("pictures", &PictureChooser::pictures);
    c.Method<&PictureChooser::Awake>("Awake");
    c.Method<&PictureChooser::Start>("Start");
    c.Method<&PictureChooser::SetPreview>("SetPreview");
}

DORVAN_DEFINE_CLASS(PictureItem, "", "PictureItem", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&PictureItem::Ctor>();
    c.Method<&PictureItem::Select>("Select");
    c.Method<&PictureItem::OnClicked>("OnClicked");
}
}  // namespace FarmGame
