#include "Runtime/Core/Objects/EngineClassTable.h"

namespace
{
const EngineClassDescription kEngineClasses[] = {
    { 0, -1, "Object", true },
    { 1, 18, "GameObject", false },
    { 2, 18, "Component", false },
    { 3, 9, "LevelGameManager", true },
    { 4, 2, "Transform", false },
    { 5, 6, "TimeManager", false },
    { 6, 9, "GlobalGameManager", true },
    { 8, 2, "Behaviour", true },
    { 9, 0, "GameManager", true },
    { 11, 6, "AudioManager", false },
    { 12, 2, "ParticleAnimator", false },
    { 13, 6, "InputManager", false },
    { 15, 88, "EllipsoidParticleEmitter", false },
    { 17, 2, "Pipeline", false },
    { 18, 0, "EditorExtension", false },
    { 19, 6, "Physics2DSettings", false },
    { 20, 8, "Camera", false },
    { 21, 130, "Material", false },
    { 23, 25, "MeshRenderer", false },
    { 25, 2, "Renderer", true },
    { 26, 25, "ParticleRenderer", false },
    { 27, 130, "Texture", true },
    { 28, 27, "Texture2D", false },
    { 29, 3, "SceneSettings", false },
    { 30, 6, "GraphicsSettings", false },
    { 33, 2, "MeshFilter", false },
    { 41, 2, "OcclusionPortal", false },
    { 43, 130, "Mesh", false },
    { 45, 8, "Skybox", false },
    { 47, 6, "QualitySettings", false },
    { 48, 49, "Shader", false },
    { 49, 130, "TextAsset", false },
    { 50, 2, "Rigidbody2D", false },
    { 53, 8, "Collider2D", true },
    { 54, 2, "Rigidbody", false },
    { 55, 6, "PhysicsManager", false },
    { 56, 2, "Collider", true },
    { 57, 2, "Joint", true },
    { 58, 53, "CircleCollider2D", false },
    { 59, 57, "HingeJoint", false },
    { 60, 69, "PolygonCollider2D", false },
    { 61, 53, "BoxCollider2D", false },
    { 62, 130, "PhysicsMaterial2D", false },
    { 64, 56, "MeshCollider", false },
    { 65, 56, "BoxCollider", false },
    { 68, 53, "EdgeCollider2D", false },
    { 69, 53, "PolygonColliderBase2D", true },
    { 72, 130, "ComputeShader", false },
    { 74, 207, "AnimationClip", false },
    { 75, 8, "ConstantForce", false },
    { 76, 2, "WorldParticleCollider", false },
    { 78, 6, "TagManager", false },
    { 81, 180, "AudioListener", false },
    { 82, 180, "AudioSource", false },
    { 83, 130, "AudioClip", false },
    { 84, 27, "RenderTexture", false },
    { 87, 88, "MeshParticleEmitter", false },
    { 88, 2, "ParticleEmitter", true },
    { 89, 28, "Cubemap", false },
    { 90, 130, "Avatar", false },
    { 91, 93, "AnimatorController", false },
    { 92, 8, "GUILayer", false },
    { 93, 130, "RuntimeAnimatorController", true },
    { 94, 6, "ScriptMapper", false },
    { 95, 8, "Animator", false },
    { 96, 25, "TrailRenderer", false },
    { 98, 6, "DelayedCallManager", false },
    { 102, 2, "TextMesh", false },
    { 104, 3, "RenderSettings", false },
    { 108, 8, "Light", false },
    { 109, 49, "CGProgram", false },
    { 111, 8, "Animation", false },
    { 114, 8, "ScriptBehaviour", false },
    { 115, 49, "ScriptAsset", false },
    { 116, 6, "DorvanManager", false },
    { 117, 27, "Texture3D", false },
    { 119, 8, "Projector", false },
    { 120, 25, "LineRenderer", false },
    { 121, 130, "Flare", false },
    { 122, 8, "Halo", false },
    { 123, 8, "LensFlare", false },
    { 124, 8, "FlareLayer", false },
    { 125, 8, "HaloLayer", false },
    { 126, 6, "NavMeshLayers", false },
    { 127, 3, "HaloManager", false },
    { 128, 130, "Font", false },
    { 129, 6, "PlayerSettings", false },
    { 130, 18, "NamedObject", true },
    { 131, 133, "GUITexture", false },
    { 132, 133, "GUIText", false },
    { 133, 8, "GUIElement", true },
    { 134, 130, "PhysicMaterial", false },
    { 135, 56, "SphereCollider", false },
    { 136, 56, "CapsuleCollider", false },
    { 137, 25, "SkinnedMeshRenderer", false },
    { 138, 57, "FixedJoint", false },
    { 140, 56, "RaycastCollider", false },
    { 141, 6, "BuildSettings", false },
    { 142, 130, "AssetBundle", false },
    { 143, 56, "CharacterController", false },
    { 144, 57, "CharacterJoint", false },
    { 145, 57, "SpringJoint", false },
    { 146, 56, "WheelCollider", false },
    { 147, 6, "ResourceManager", false },
    { 148, 8, "NetworkView", false },
    { 149, 6, "NetworkManager", false },
    { 150, 130, "PreloadData", false },
    { 153, 57, "ConfigurableJoint", false },
    { 154, 56, "TerrainCollider", false },
    { 155, 6, "MasterServerInterface", false },
    { 156, 130, "TerrainData", false },
    { 157, 3, "LightmapSettings", false },
    { 158, 27, "WebCamTexture", false },
    { 160, 183, "InteractiveCloth", false },
    { 161, 25, "ClothRenderer", false },
    { 163, 183, "SkinnedCloth", false },
    { 164, 181, "AudioReverbFilter", false },
    { 165, 181, "AudioHighPassFilter", false },
    { 166, 181, "AudioChorusFilter", false },
    { 167, 8, "AudioReverbZone", false },
    { 168, 181, "AudioEchoFilter", false },
    { 169, 181, "AudioLowPassFilter", false },
    { 170, 181, "AudioDistortionFilter", false },
    { 171, 27, "SparseTexture", false },
    { 180, 8, "AudioBehaviour", true },
    { 181, 8, "AudioFilter", true },
    { 182, 8, "WindZone", false },
    { 183, 8, "Cloth", true },
    { 184, 130, "SubstanceArchive", false },
    { 185, 21, "ProceduralMaterial", false },
    { 186, 27, "ProceduralTexture", false },
    { 191, 8, "OffMeshLink", false },
    { 192, 2, "OcclusionArea", false },
    { 193, 2, "Tree", false },
    { 194, 130, "NavMesh", false },
    { 195, 8, "NavMeshAgent", false },
    { 196, 3, "NavMeshSettings", false },
    { 197, 130, "LightProbes", false },
    { 198, 2, "ParticleSystem", false },
    { 199, 25, "ParticleSystemRenderer", false },
    { 205, 2, "LODGroup", false },
    { 207, 130, "Motion", true },
    { 208, 8, "NavMeshObstacle", false },
    { 212, 25, "SpriteRenderer", false },
    { 213, 130, "Sprite", false },
    { 220, 8, "LightProbeGroup", false },
    { 221, 93, "AnimatorOverrideController", false },
    { 222, 2, "CanvasRenderer", false },
    { 223, 8, "Canvas", false },
    { 224, 4, "RectTransform", false },
    { 225, 8, "CanvasGroup", false },
    { 229, 230, "AnchoredJoint2D", true },
    { 230, 8, "Joint2D", true },
    { 231, 229, "SpringJoint2D", false },
    { 232, 229, "DistanceJoint2D", false },
    { 233, 229, "HingeJoint2D", false },
    { 234, 229, "SliderJoint2D", false },
    { 235, 229, "WheelJoint2D", false },
};

const int kEngineClassCount = sizeof(kEngineClasses) / sizeof(kEngineClasses[0]);

// Class ID -> row + 1 (0: none), built on first use; the table is constant so the index is too.
struct ClassIndex
{
    unsigned char rowPlusOne[kClassIDSpace] = {};
    ClassIndex()
    {
        for (int row = 0; row < kEngineClassCount; ++row)
            rowPlusOne[kEngineClasses[row].classID] = static_cast<unsigned char>(row + 1);
    }
};
}

const EngineClassDescription* GetEngineClassTable()
{
    return kEngineClasses;
}

int GetEngineClassTableSize()
{
    return kEngineClassCount;
}

const EngineClassDescription* FindEngineClassDescription(int classID)
{
    if (classID < 0 || classID >= kClassIDSpace)
        return nullptr;
    static const ClassIndex index;
    int row = index.rowPlusOne[classID];
    return row != 0 ? &kEngineClasses[row - 1] : nullptr;
}
