#pragma once

// The screen of one record with photos: up to two photos (slot A and slot B), a large viewer, and the
// buttons that answer the record, pick a new photo from the library and upload it, or write a message
// about the record. The network client's record reply fills it (FillFromReply): the icon of the post's
// kind and the layout of its picture count, one of the eight the scene gives. Photos load through a
// cache under the persistent data folder (PhotoLoad); the upload posts slot A's photo as a form
// (PhotoUpload). All on the main thread.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class GameObject;
class Sprite;
class Texture2D;
}  // namespace VornaEngine

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
class PhotoPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PhotoPanel)
public:
    using GameObject = VornaEngine::GameObject;
    using ImageHandler = dorvan::DelegateOf<void(VornaEngine::Texture2D*, dorvan::String*)>;

    static PhotoPanel* Instance;
    static int32_t currentRecordId;
    static dorvan::String* currentRecordText;
    static dorvan::String* photoOwnerId;
    // The rest of the last post shown: its name, value, further count, picture count and kind.
    static dorvan::String* postName;
    static dorvan::String* postValue;
    static int32_t postFurtherCount;
    static int32_t postPictureCount;
    static int32_t postKind;

    GameObject* root;
    Kiru::UITextureWidget* picture1;
    Kiru::UITextureWidget* picture2;
    Kiru::UITextureWidget* picture3;
    GameObject* groupInfo;
    GameObject* groupA;
    Kiru::UIPlainSprite* photoA;
    GameObject* groupB;
    Kiru::UIPlainSprite* photoB;
    Kiru::UIPlainSprite* viewerPhoto;
    VornaEngine::Sprite* placeholderSprite;
    GameObject* extraObject;
    Kiru::UILabel* nameLabel;
    Kiru::UILabel* textLabel;
    ImageHandler* imagePickedHandler;
    // The post's icon (found in Start), its three sprites by kind and the eight layouts by picture
    // count (set in the scene).
    Kiru::UIPlainSprite* icon;
    dorvan::Array<VornaEngine::Sprite*>* iconSprites;
    dorvan::Array<GameObject*>* layouts;

    static void EnsureStatics();

    void Awake();
    void Start();
    void OnEnable();
    void OnDisable();

    void Show();
    void Hide();

    // The photo post reply: the post's statics, the icon of its kind (1 to 3), then the layout of its
    // picture count (0 to 7) with its three labels, for counts 1 and 2 the placeholder in its picture
    // and the object set of the further count, the picture's load for counts 1, 2 and 7, and Show.
    // A field the reply lacks ends it with KeyNotFoundException.
    void FillFromReply(GameNet::MessageNode* reply);

    // Photo loads into slot A / B and the upload of slot A, as coroutines of the panel.
    void StartLoad(dorvan::String* name);
    void StartLoadAlt(dorvan::String* name);
    dorvan::Object* LoadPhotoA(dorvan::String* name);
    dorvan::Object* LoadPhotoB(dorvan::String* name);
    void StartUpload();
    dorvan::Object* UploadPhoto();
    // A picked image: scaled to the fixed width keeping its aspect, shown in slot A.
    void OnImagePicked(VornaEngine::Texture2D* texture, dorvan::String* path);
    void PickImage();

    void ShowLarge(GameObject* clicked);

    // Button actions (the clicked object is not used).
    void AnswerConfirm(GameObject* clicked);
    void AnswerConfirmAgain(GameObject* clicked);
    void AnswerConfirmClosingGroups(GameObject* clicked);
    void AnswerSecond(GameObject* clicked);
    void AnswerThird(GameObject* clicked);
    void CloseRecord(GameObject* clicked);
    void ShowExtra(GameObject* clicked);
    void OnPickClicked(GameObject* clicked);
    void OnUploadClicked(GameObject* clicked);
    void WriteMessage(GameObject* clicked);

    // The photo name of the owner id under the configured prefix; null when the id is refused (logged).
    static dorvan::String* PhotoNameOf(dorvan::String* ownerId);
    static dorvan::String* CacheFolder();
    void HideGroups();
    void SendConfirmation(const char* value);
    static void RefreshRecords();
    static VornaEngine::Sprite* WholeSprite(VornaEngine::Texture2D* texture);
};
}  // namespace FarmGame
