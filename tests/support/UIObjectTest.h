#pragma once

// Game objects of the UI on a test's scene, for fixtures on any scene whose base produces objects.

#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/RectTransform.h"

#include <initializer_list>

template<class Scene>
class UIObjectTest : public Scene
{
protected:
    // A game object with a rect transform and the components, under parent (a root when null), activated.
    GameObject& MakeUI(const char* name, GameObject* parent, std::initializer_list<int> classIDs = {})
    {
        GameObject* gameObject = this->template Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, ::RectTransform::kClassID);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        for (int classID : classIDs)
            AddComponentWithScriptClass(*gameObject, classID);
        gameObject->Activate();
        return *gameObject;
    }
};
