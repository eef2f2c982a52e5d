#pragma once

// The navigation components on a player scene: the managers they look up stood in for, the navigation
// classes and the mesh and mesh filter (whose bounds they read) registered, a grid mesh to load and the
// component of a test on a game object of its own.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <string>

class NavigationSceneTest : public PlayerTest
{
protected:
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157>();
        RegisterNavigationClasses();
        Mesh::AddToClassRegistry();
        MeshFilter::AddToClassRegistry();
    }

    // Two tiles of 4 x 4 unit quads at height 0: x 0..8, z 0..4.
    NavMeshSettings& LoadMesh()
    {
        navtiles::GridLayout grid;
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = navtiles::buildGridMeshSet(grid, 2, 1);
        auto* settings = Produce<NavMeshSettings>();
        settings->SetNavMesh(asset);
        settings->PostLoad(0);
        return *settings;
    }

    // A component of the class added to a new game object of the name at the position and scale.
    template<class Component>
    Component& OnNewObject(const char* name, const Vector3f& position, const Vector3f& scale)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->GetTransform()->SetPosition(position);
        gameObject->GetTransform()->SetLocalScale(scale);
        std::string error;
        auto* component = static_cast<Component*>(AddComponent(*gameObject, Component::kClassID, error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
};
