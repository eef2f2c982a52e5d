#pragma once

// The picture chooser: a grid of the pictures it is given, each an item whose click shows its picture in
// the chooser's preview.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
class Texture;
}

namespace FarmGame
{
class PictureChooser : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PictureChooser)
public:
    static PictureChooser* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* itemPrefab;
    VornaEngine::GameObject* grid;
    VornaEngine::GameObject* preview;
    dorvan::List<VornaEngine::Texture*>* pictures;

    void Awake() { Instance = this; }
    void Start();
    void SetPreview(VornaEngine::Texture* texture);
};

class PictureItem : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PictureItem)
public:
    void Select();
    void OnClicked() { Select(); }
};
}  // namespace FarmGame
