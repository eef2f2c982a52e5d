/*
 * Fills the record screen from a server reply and turns button clicks into answers, photo picks
 * and uploads. Start finds the widgets by name and wires the buttons, so it has to run before
 * FillFromReply uses the icon or the root. The record last filled lives in static fields; the
 * answers, the message form and the upload read them, so they act on that record. Loads and the
 * upload are started here by method name and carried out step by step by the PhotoLoad and
 * PhotoUpload enumerators, which call back into the panel.
 */
#include "Scripts/Game/Photos/PhotoPanel.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Photos/MessageFormPanel.h"
#include "Scripts/Game/Photos/PhotoNames.h"
#include "Scripts/Game/Photos/PhotoTransfers.h"
#include "Scripts/Game/Photos/TextureResizer.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/UITween.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
using VornaEngine::GameObject;

PhotoPanel* PhotoPanel::Instance = nullptr;
// Stays -1 until the first reply is read; SendConfirmation and WriteMessage pass it on as it is.
int32_t PhotoPanel::currentRecordId = -1;
// The text exactly as the reply gave it; the label shows a copy with the text mark replaced.
dorvan::String* PhotoPanel::currentRecordText = nullptr;
dorvan::String* PhotoPanel::photoOwnerId = nullptr;
dorvan::String* PhotoPanel::postName = nullptr;
dorvan::String* PhotoPanel::postValue = nullptr;
int32_t PhotoPanel::postFurtherCount = 0;
int32_t PhotoPanel::postPictureCount = 0;
int32_t PhotoPanel::postKind = 0;

namespace
{
// The handler is a template argument, so one helper binds each button action. Combine adds it to
// the handlers the relay already has instead of replacing them.
template<auto Method>
void AttachPhotoButton(PhotoPanel* panel, GameObject* group, const char* childName)
{
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(FindChild(group, childName));
    relay->onClick = dorvan::Combine(relay->onClick, Kiru::UIEventRelay::GameObjectHandler::Bind<Method>(panel));
}

template<class T>
T* PhotoComponent(GameObject* parent, const char* path)
{
    return dorvan::NullCheck(FindChild(parent, path)->GetComponent<T>());
}

// Looks up a field that must be present. A null node counts as a missing field, so both end in the
// same exception naming the key. The key is widened character by character, which is right for
// ASCII keys only.
GameNet::MessageNode* PostField(GameNet::MessageNode* node, const char* key)
{
    const std::string name(key);
    GameNet::MessageNode* child = node ? node->Get(std::u16string(name.begin(), name.end())) : nullptr;
    if (child == nullptr)
        dorvan::Raise<dorvan::KeyNotFoundException>(("The photo post has no field " + name + ".").c_str());
    return child;
}

// A field that is present but yields a null string becomes "", so the statics and labels filled
// from it get a real string; a missing field still raises in PostField.
dorvan::String* PostText(GameNet::MessageNode* node, const char* key)
{
    dorvan::String* text = PostField(node, key)->AsString();
    return text != nullptr ? text : dorvan::NewStringUtf8("");
}

int32_t PostInteger(GameNet::MessageNode* node, const char* key)
{
    return int32_t(PostField(node, key)->AsInteger());
}
}  // namespace

// Fills only the strings that are still null, so calling it again keeps the current record's
// values. Awake and FillFromReply both call it, and neither depends on the other having run first.
void PhotoPanel::EnsureStatics()
{
    if (currentRecordText == nullptr)
        currentRecordText = dorvan::NewStringUtf8("");
    if (photoOwnerId == nullptr)
        photoOwnerId = dorvan::NewStringUtf8("");
    if (postName == nullptr)
        postName = dorvan::NewStringUtf8("");
    if (postValue == nullptr)
        postValue = dorvan::NewStringUtf8("");
}

void PhotoPanel::Awake()
{
    Instance = this;
    EnsureStatics();
}

// The groups are found before the slots and labels because those are looked up inside them: photoA
// under groupA, photoB under groupB, the two info labels under groupInfo.
void PhotoPanel::Start()
{
    root = FindUnderUiRoot(Literals::kPhotoPanelPath);
    picture1 = PhotoComponent<Kiru::UITextureWidget>(root, Literals::kPhotoPictureNames[0]);
    picture2 = PhotoComponent<Kiru::UITextureWidget>(root, Literals::kPhotoPictureNames[1]);
    picture3 = PhotoComponent<Kiru::UITextureWidget>(root, Literals::kPhotoPictureNames[2]);
    groupInfo = FindChild(root, Literals::kPhotoGroupInfo);
    groupA = FindChild(root, Literals::kPhotoGroupA);
    groupB = FindChild(root, Literals::kPhotoGroupB);
    viewerPhoto = PhotoComponent<Kiru::UIPlainSprite>(root, Literals::kPhotoViewerPath);
    photoA = PhotoComponent<Kiru::UIPlainSprite>(groupA, Literals::kPhotoSlotChildName);
    photoB = PhotoComponent<Kiru::UIPlainSprite>(groupB, Literals::kPhotoSlotChildName);
    nameLabel = PhotoComponent<Kiru::UILabel>(groupInfo, Literals::kPhotoInfoLabels[0]);
    textLabel = PhotoComponent<Kiru::UILabel>(groupInfo, Literals::kPhotoInfoLabels[1]);
    icon = PhotoComponent<Kiru::UIPlainSprite>(root, Literals::kPhotoIconName);

    // Buttons that share a child name share an action.
    AttachPhotoButton<&PhotoPanel::AnswerConfirm>(this, groupInfo, Literals::kPhotoConfirmName);
    AttachPhotoButton<&PhotoPanel::AnswerConfirm>(this, groupA, Literals::kPhotoConfirmName);
    AttachPhotoButton<&PhotoPanel::AnswerSecond>(this, groupInfo, Literals::kPhotoRejectName);
    // Closing from the info group sends no answer to the server; it only refreshes the list and
    // hides the panel.
    AttachPhotoButton<&PhotoPanel::CloseRecord>(this, groupInfo, Literals::kPhotoCloseName);
    // Slot A's close sends the new photo: the upload closes the record when the store has it.
    AttachPhotoButton<&PhotoPanel::OnUploadClicked>(this, groupA, Literals::kPhotoCloseName);
    AttachPhotoButton<&PhotoPanel::WriteMessage>(this, groupA, Literals::kPhotoMessageName);
    AttachPhotoButton<&PhotoPanel::WriteMessage>(this, groupB, Literals::kPhotoMessageName);
    AttachPhotoButton<&PhotoPanel::WriteMessage>(this, groupA, Literals::kPhotoNoteName);
    AttachPhotoButton<&PhotoPanel::OnPickClicked>(this, groupA, Literals::kPhotoPickName);
    // Both thumbnails share one handler: ShowLarge tells the slots apart by the clicked object's
    // parent.
    AttachPhotoButton<&PhotoPanel::ShowLarge>(this, groupA, Literals::kPhotoThumbnailName);
    AttachPhotoButton<&PhotoPanel::ShowLarge>(this, groupB, Literals::kPhotoThumbnailName);
    // Slot B's close button does send the confirmation, unlike the info group's.
    AttachPhotoButton<&PhotoPanel::AnswerConfirmClosingGroups>(this, groupB, Literals::kPhotoCloseName);
}

// The delegate is made once and kept, so that OnDisable removes the same object that was added
// here. Picked images therefore reach the panel only between OnEnable and OnDisable.
void PhotoPanel::OnEnable()
{
    if (imagePickedHandler == nullptr)
        imagePickedHandler = ImageHandler::Bind<&PhotoPanel::OnImagePicked>(this);
    GameNet::NativeToolkit::add_OnImagePicked(imagePickedHandler);
}

void PhotoPanel::OnDisable()
{
    if (imagePickedHandler != nullptr)
        GameNet::NativeToolkit::remove_OnImagePicked(imagePickedHandler);
}

// The root is activated first, then the tween is rewound and played, so the opening animation runs
// from its start each time, even when the panel was already shown.
void PhotoPanel::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
    Kiru::UITween* tween = root->GetComponent<Kiru::UITween>();
    dorvan::NullCheck(tween)->ResetToBeginning();
    tween->PlayForward();
}

void PhotoPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// The statics are written one by one as the fields are read, so a missing field leaves the earlier
// ones already changed and the panel not shown by this call. The statics come before the widgets
// because the loads and later button actions depend on them.
void PhotoPanel::FillFromReply(GameNet::MessageNode* reply)
{
    namespace Post = Literals::PhotoPost;
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kRecordReplyLog));
    EnsureStatics();
    currentRecordId = PostInteger(reply, Post::kIdKey);
    postName = PostText(reply, Post::kNameKey);
    photoOwnerId = PostText(reply, Post::kPictureKey);
    postValue = PostText(reply, Post::kValueKey);
    postFurtherCount = PostInteger(reply, Post::kFurtherCountKey);
    postPictureCount = PostInteger(reply, Post::kPictureCountKey);
    postKind = PostInteger(reply, Post::kKindKey);

    // Kinds count from 1 and the sprite array from 0: kind 3 takes iconSprites[2]. A kind outside
    // the range leaves the icon as it was.
    if (postKind >= 1 && postKind <= Post::kKindCount)
        dorvan::NullCheck(icon)->SetSprite2D((*dorvan::NullCheck(iconSprites))[postKind - 1]);

    // The count is used as an index into the layouts, so a value outside them ends the fill before
    // any layout is switched and before Show.
    const int32_t count = postPictureCount;
    if (count < 0 || count >= Post::kLayoutCount)
        return;
    dorvan::Array<GameObject*>* shown = dorvan::NullCheck(layouts);
    // Exactly one layout ends up active, which also switches off the one left from the previous
    // record.
    for (int32_t i = 0; i < Post::kLayoutCount; ++i)
        dorvan::NullCheck((*shown)[i])->SetActive(i == count);
    GameObject* layout = (*shown)[count];
    // The unreplaced text is kept because WriteMessage hands it to the message form.
    currentRecordText = PostText(reply, Post::kTextKey);
    dorvan::String* text = dorvan::Replace(currentRecordText, dorvan::NewStringUtf8(Post::kTextMark),
                                           dorvan::NewStringUtf8(Post::kTextMarkReplacement));
    PhotoComponent<Kiru::UILabel>(layout, Post::kLabelNames[0])->set_text(text);
    PhotoComponent<Kiru::UILabel>(layout, Post::kLabelNames[1])->set_text(postName);
    PhotoComponent<Kiru::UILabel>(layout, Post::kLabelNames[2])->set_text(PostText(reply, Post::kThirdTextKey));
    if (count == 1 || count == 2)
    {
        // PhotoUpload compares slot A's sprite with this same placeholder object to decide whether
        // there is a photo to send.
        PhotoComponent<Kiru::UIPlainSprite>(layout, Literals::kPhotoSlotChildName)->SetSprite2D(placeholderSprite);
        // The two object sets exclude each other: a further count of 2 shows the first, any other
        // value the second.
        const bool two = postFurtherCount == 2;
        FindChild(layout, Post::kObjectSetNames[0])->SetActive(two);
        FindChild(layout, Post::kObjectSetNames[1])->SetActive(!two);
    }
    if (count == 1 || count == 2 || count == 7)
    {
        // The picture's name: the configured prefix, the separator and the post's second text.
        if (dorvan::String* name = PhotoNameOf(photoOwnerId))
        {
            // Two pictures load into slot B; the counts 1 and 7 load into slot A.
            if (count == 2)
                StartLoadAlt(name);
            else
                StartLoad(name);
        }
    }
    Show();
}

// Used for loading and for uploading, so a photo is stored under the same name it is later asked
// for. The refusal is logged here, and callers only have to stop on null.
dorvan::String* PhotoPanel::PhotoNameOf(dorvan::String* ownerId)
{
    const std::string name = MakePhotoName(dorvan::ToUtf8(GameNet::ServerConfig::photoNamePrefix), dorvan::ToUtf8(ownerId));
    if (name.empty())
    {
        VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kPhotoOwnerRefusedLog), ownerId));
        return nullptr;
    }
    return dorvan::NewStringUtf8(name);
}

// No separator is added in the join, so the literal has to bring its own. One is needed at the end
// as well, because PhotoCacheFile appends the photo name directly to this folder.
dorvan::String* PhotoPanel::CacheFolder()
{
    return dorvan::Concat(VornaEngine::Application::GetPersistentDataPath(),
                          dorvan::NewStringUtf8(Literals::kPhotoCacheFolder));
}

// The coroutine is started by name, so the literal has to agree with the name under which the
// class definition below registers the method. The photo name is passed on as its argument.
void PhotoPanel::StartLoad(dorvan::String* name)
{
    StartCoroutineByName(dorvan::NewStringUtf8(Literals::kLoadPhotoACoroutine), name);
}

void PhotoPanel::StartLoadAlt(dorvan::String* name)
{
    StartCoroutineByName(dorvan::NewStringUtf8(Literals::kLoadPhotoBCoroutine), name);
}

// Only creates the enumerator; no request is made until its first MoveNext. The last argument
// selects the slot, false for A and true for B.
dorvan::Object* PhotoPanel::LoadPhotoA(dorvan::String* name)
{
    return PhotoLoad::New(this, name, false);
}

dorvan::Object* PhotoPanel::LoadPhotoB(dorvan::String* name)
{
    return PhotoLoad::New(this, name, true);
}

void PhotoPanel::StartUpload()
{
    StartCoroutineByName(dorvan::NewStringUtf8(Literals::kUploadPhotoCoroutine));
}

dorvan::Object* PhotoPanel::UploadPhoto()
{
    return PhotoUpload::New(this);
}

// Scales the picked texture to the fixed width, then puts it in slot A, where UploadPhoto later
// finds it. Nothing is sent from here. The path argument is not used.
void PhotoPanel::OnImagePicked(VornaEngine::Texture2D* texture, dorvan::String*)
{
    dorvan::NullCheck(texture);
    const int32_t w = texture->get_width();
    const int32_t h = texture->get_height();
    // The width is the divisor below, so zero must be turned away first.
    if (w < 1 || h < 1)
        dorvan::Raise<dorvan::ArgumentException>("The picked image has no pixels");
    // In 64-bit arithmetic: a tall picture's height times the width would pass 32 bits.
    const int64_t newHeight = int64_t(h) * Literals::kPickedPhotoWidth / w;
    // The division truncates: an image more than kPickedPhotoWidth times as wide as it is high
    // comes out with height 0. The upper bound also keeps the narrowing to int32_t below exact.
    if (newHeight < 1 || newHeight > 16384)
        dorvan::Raise<dorvan::ArgumentException>("The picked image's aspect is too extreme to scale");
    TextureResizer::ResizeBilinear(texture, Literals::kPickedPhotoWidth, int32_t(newHeight));
    // The sprite is made after the resize because WholeSprite takes its rectangle from the
    // texture's current size.
    dorvan::NullCheck(photoA)->SetSprite2D(WholeSprite(texture));
    // The off and on pair follows the sprite change, so the widget is enabled afresh with the new
    // picture, and it ends up enabled whatever its state was before.
    photoA->SetEnabled(false);
    photoA->SetEnabled(true);
}

void PhotoPanel::PickImage()
{
    GameNet::NativeToolkit::PickImage();
}

// The rectangle spans all the pixels: a 640 by 480 texture gives Rect(0, 0, 640, 480). The texture
// is read at once, so it must not be null.
VornaEngine::Sprite* PhotoPanel::WholeSprite(VornaEngine::Texture2D* texture)
{
    return VornaEngine::Sprite::Create(
        texture, VornaEngine::Rect(0, 0, float(texture->get_width()), float(texture->get_height())),
        VornaEngine::Vector2(0, 0));
}

// Goes from the clicked object to its parent and from there to the slot's photo child, which is
// why the same action serves both slots. The viewer gets a new sprite over the same texture, so no
// pixels are copied.
void PhotoPanel::ShowLarge(GameObject* clicked)
{
    VornaEngine::Transform* parent = dorvan::NullCheck(clicked)->GetTransform()->GetParent();
    Kiru::UIPlainSprite* photo = PhotoComponent<Kiru::UIPlainSprite>(dorvan::NullCheck(parent)->GetGameObject(),
                                                                     Literals::kPhotoSlotChildName);
    VornaEngine::Sprite* shown = dorvan::NullCheck(photo->GetSprite2D());
    dorvan::NullCheck(viewerPhoto)->SetSprite2D(WholeSprite(dorvan::NullCheck(shown->get_texture())));
    // The viewer is opened through the parent of its photo widget, not through the widget itself.
    viewerPhoto->GetGameObject()->GetTransform()->GetParent()->GetGameObject()->SetActive(true);
}

void PhotoPanel::HideGroups()
{
    dorvan::NullCheck(groupInfo)->SetActive(false);
    dorvan::NullCheck(groupA)->SetActive(false);
    dorvan::NullCheck(groupB)->SetActive(false);
}

// The answer goes to the record of the last reply read, so FillFromReply must have run for the id
// to mean a real record.
void PhotoPanel::SendConfirmation(const char* value)
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request15(currentRecordId, dorvan::NewStringUtf8(value));
}

void PhotoPanel::RefreshRecords()
{
    // The record list is asked for again through the record panel itself: without one the answer
    // ends here, with the panel still shown.
    dorvan::NullCheck(RecordPanel::Instance)->SendEnteredNumber();
}

// The confirmation is requested before the list, so that the refresh is asked for after the
// answer. Hiding comes last.
void PhotoPanel::AnswerConfirm(GameObject*)
{
    SendConfirmation(Literals::kConfirmValue);
    RefreshRecords();
    Hide();
}

// The same action under a second registered name; Start attaches no button to it.
void PhotoPanel::AnswerConfirmAgain(GameObject* clicked)
{
    AnswerConfirm(clicked);
}

// Also switches the three groups off, before the refresh, so they are already hidden if
// RefreshRecords raises.
void PhotoPanel::AnswerConfirmClosingGroups(GameObject*)
{
    SendConfirmation(Literals::kConfirmValue);
    HideGroups();
    RefreshRecords();
    Hide();
}

// Follows the same order as AnswerConfirmClosingGroups; only the value sent differs.
void PhotoPanel::AnswerSecond(GameObject*)
{
    SendConfirmation(Literals::kSecondAnswerValue);
    HideGroups();
    RefreshRecords();
    Hide();
}

// Leaves the three groups as they are, unlike AnswerSecond.
void PhotoPanel::AnswerThird(GameObject*)
{
    SendConfirmation(Literals::kThirdAnswerValue);
    RefreshRecords();
    Hide();
}

// Sends no confirmation, in contrast to PhotoUpload::CloseRecord, which confirms the record first.
void PhotoPanel::CloseRecord(GameObject*)
{
    RefreshRecords();
    Hide();
}

void PhotoPanel::ShowExtra(GameObject*)
{
    dorvan::NullCheck(extraObject)->SetActive(true);
}

// The picked image does not come back from this call; it arrives in OnImagePicked through the
// handler added in OnEnable.
void PhotoPanel::OnPickClicked(GameObject*)
{
    PickImage();
}

void PhotoPanel::OnUploadClicked(GameObject*)
{
    StartUpload();
}

// The record's id and text are set before Show, so the form opens already tied to the current
// record.
void PhotoPanel::WriteMessage(GameObject*)
{
    MessageFormPanel* form = dorvan::NullCheck(MessageFormPanel::Instance);
    form->recordId = currentRecordId;
    form->recordText = currentRecordText;
    form->Show();
}

// Registers the members under the names used to find them at run time. Renaming a C++ member does
// not change its string here, and the coroutine literals have to keep matching these strings.
DORVAN_DEFINE_CLASS(PhotoPanel, "", "PhotoPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.StaticField("Instance", &PhotoPanel::Instance);
    c.StaticField("currentRecordId", &PhotoPanel::currentRecordId);
    c.StaticField("currentRecordText", &PhotoPanel::currentRecordText);
    c.StaticField("photoOwnerId", &PhotoPanel::photoOwnerId);
    c.StaticField("postName", &PhotoPanel::postName);
    c.StaticField("postValue", &PhotoPanel::postValue);
    c.StaticField("postFurtherCount", &PhotoPanel::postFurtherCount);
    c.StaticField("postPictureCount", &PhotoPanel::postPictureCount);
    c.StaticField("postKind", &PhotoPanel::postKind);
    c.Field("root", &PhotoPanel::root);
    c.Field("picture1", &PhotoPanel::picture1);
    c.Field("picture2", &PhotoPanel::picture2);
    c.Field("picture3", &PhotoPanel::picture3);
    c.Field("groupInfo", &PhotoPanel::groupInfo);
    c.Field("groupA", &PhotoPanel::groupA);
    c.Field("photoA", &PhotoPanel::photoA);
    c.Field("groupB", &PhotoPanel::groupB);
    c.Field("photoB", &PhotoPanel::photoB);
    c.Field("viewerPhoto", &PhotoPanel::viewerPhoto);
    c.Field("placeholderSprite", &PhotoPanel::placeholderSprite);
    c.Field("extraObject", &PhotoPanel::extraObject);
    c.Field("nameLabel", &PhotoPanel::nameLabel, dorvan::kFieldPrivate);
    c.Field("textLabel", &PhotoPanel::textLabel, dorvan::kFieldPrivate);
    c.Field("imagePickedHandler", &PhotoPanel::imagePickedHandler, dorvan::kFieldPrivate);
    c.Field("icon", &PhotoPanel::icon);
    c.Field("iconSprites", &PhotoPanel::iconSprites);
    c.Field("layouts", &PhotoPanel::layouts);
    c.Method<&PhotoPanel::Awake>("Awake");
    c.Method<&PhotoPanel::Start>("Start");
    c.Method<&PhotoPanel::OnEnable>("OnEnable");
    c.Method<&PhotoPanel::OnDisable>("OnDisable");
    c.Method<&PhotoPanel::Show>("Show");
    c.Method<&PhotoPanel::Hide>("Hide");
    c.Method<&PhotoPanel::StartLoad>("StartLoad");
    c.Method<&PhotoPanel::StartLoadAlt>("StartLoadAlt");
    // The C++ functions return a plain Object pointer; the registration gives IEnumerator as the
    // return type of the three coroutine methods.
    c.MethodReturning<&PhotoPanel::LoadPhotoA, dorvan::IEnumerator>("LoadPhotoA");
    c.MethodReturning<&PhotoPanel::LoadPhotoB, dorvan::IEnumerator>("LoadPhotoB");
    c.Method<&PhotoPanel::StartUpload>("StartUpload");
    c.MethodReturning<&PhotoPanel::UploadPhoto, dorvan::IEnumerator>("UploadPhoto");
    c.Method<&PhotoPanel::OnImagePicked>("OnImagePicked");
    c.Method<&PhotoPanel::PickImage>("PickImage");
    c.Method<&PhotoPanel::ShowLarge>("ShowLarge");
    c.Method<&PhotoPanel::AnswerConfirm>("AnswerConfirm");
    c.Method<&PhotoPanel::AnswerConfirmAgain>("AnswerConfirmAgain");
    c.Method<&PhotoPanel::AnswerConfirmClosingGroups>("AnswerConfirmClosingGroups");
    c.Method<&PhotoPanel::AnswerSecond>("AnswerSecond");
    c.Method<&PhotoPanel::AnswerThird>("AnswerThird");
    c.Method<&PhotoPanel::CloseRecord>("CloseRecord");
    c.Method<&PhotoPanel::ShowExtra>("ShowExtra");
    c.Method<&PhotoPanel::OnPickClicked>("OnPickClicked");
    c.Method<&PhotoPanel::OnUploadClicked>("OnUploadClicked");
    c.Method<&PhotoPanel::WriteMessage>("WriteMessage");
}
}  // namespace FarmGame
