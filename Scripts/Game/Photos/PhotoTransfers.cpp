/*
 * Carries out the panel's photo loads and its upload as hand-written enumerators: each MoveNext
 * does one step, leaves a web request in m_Current to be waited for, and returns true until the
 * work is done. PhotoLoad tries the cache folder first and the photo store second, shows the
 * result in its slot and caches what it downloaded. PhotoUpload posts slot A's photo and confirms
 * the record only once the request has ended without an error. Both take their names from
 * PhotoPanel::PhotoNameOf and end through Finish, after which further calls return false.
 */
#include "Scripts/Game/Photos/PhotoTransfers.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Engine/Web/WWW.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Photos/PhotoNames.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Network/Client/ServerConfig.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace FarmGame
{
namespace
{
dorvan::String* PhotoText(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

dorvan::String* PhotoJoin(dorvan::String* a, dorvan::String* b)
{
    return dorvan::Concat(a, b);
}

// Allocation and construction are separate steps here: New gives the object and Ctor starts it on
// the url. A request made here is ended with EndPhotoRequest once its results have been taken out.
VornaEngine::WWW* StartPhotoRequest(dorvan::String* url)
{
    auto* request = dorvan::New<VornaEngine::WWW>();
    request->Ctor(url);
    return request;
}

void EndPhotoRequest(VornaEngine::WWW* request)
{
    if (request != nullptr)
        request->Dispose();
}
}  // namespace

// Sets only the inputs; the work begins with case 0 of MoveNext. The owner is kept because the
// slot widget is looked up on it when the sprite is ready.
PhotoLoad* PhotoLoad::New(PhotoPanel* owner, dorvan::String* name, bool slotB)
{
    auto* load = dorvan::New<PhotoLoad>();
    load->m_Owner = owner;
    load->m_PhotoName = name;
    load->m_SlotB = slotB;
    return load;
}

// State -1 matches no case in MoveNext, so a finished load stays finished. Clearing m_Current lets
// go of the last request. The false is returned so that callers can end with "return Finish()".
bool PhotoLoad::Finish()
{
    m_State = -1;
    m_Current = nullptr;
    return false;
}

void PhotoLoad::ShowSprite(VornaEngine::Sprite* sprite)
{
    Kiru::UIPlainSprite* widget = m_SlotB ? dorvan::NullCheck(m_Owner)->photoB : dorvan::NullCheck(m_Owner)->photoA;
    dorvan::NullCheck(widget)->SetSprite2D(sprite);
}

// Runs after the photo is on screen, so a failure here is only logged and costs no more than
// another download next time. The path is not empty, because case 0 already ended the load for
// names that give none.
void PhotoLoad::WriteCache(dorvan::Array<uint8_t>* bytes)
{
    const std::string file = PhotoCacheFile(dorvan::ToUtf8(m_CacheFolder), dorvan::ToUtf8(m_PhotoName));
    m_CacheFilePath = dorvan::NewStringUtf8(file);
    VornaEngine::Debug::Log(PhotoJoin(PhotoText(Literals::kPhotoCacheFileLogPrefix), m_CacheFilePath));
    // The error_code overloads report failure in this variable instead of throwing, so a disk
    // error does not break out of the coroutine. A folder that already exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    if (error)
    {
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8("Cannot create the photo cache folder: " + error.message()));
        return;
    }
    // Written beside and renamed over the old file: a cached file always wins over the store, so a
    // half-written one must never be seen under the photo's name.
    const std::string temporary = file + ".part";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (bytes != nullptr && bytes->Length() > 0)
            stream.write(reinterpret_cast<const char*>(bytes->Data()), std::streamsize(bytes->Length()));
        // Closed before the test because closing flushes the buffer: a full disk may show only
        // then. The file must also be closed before it is renamed.
        stream.close();
        if (!stream)
        {
            std::filesystem::remove(temporary, error);
            VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8("Cannot write the photo cache file " + file));
            return;
        }
    }
    // Both names are in the same folder, so this is a plain rename that replaces an existing file
    // and not a copy.
    std::filesystem::rename(temporary, file, error);
    if (error)
    {
        std::filesystem::remove(temporary, error);
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8("Cannot write the photo cache file " + file));
    }
}

// The state says which wait has just ended: 0 starts the local request, 1 reads it and may start
// the remote one, 2 reads the remote one. The state and m_Current are set before each "return
// true", so the next call resumes at the right case.
bool PhotoLoad::MoveNext()
{
    switch (m_State)
    {
    case 0:
    {
        m_CacheFolder = PhotoPanel::CacheFolder();
        // A refused name (logged where it was made) loads and writes nothing.
        if (m_PhotoName == nullptr ||
            PhotoCacheFile(dorvan::ToUtf8(m_CacheFolder), dorvan::ToUtf8(m_PhotoName)).empty())
            return Finish();
        // Joins the same folder, name and extension that PhotoCacheFile has just accepted, so the
        // file read is the one WriteCache writes.
        dorvan::String* localUrl = PhotoJoin(PhotoJoin(PhotoText(Literals::kLocalFileUrlPrefix), m_CacheFolder),
                                             PhotoJoin(m_PhotoName, PhotoText(Literals::kPhotoExtension)));
        m_LocalRequest = StartPhotoRequest(localUrl);
        if (!m_SlotB)
        {
            VornaEngine::Debug::Log(localUrl);
            VornaEngine::Debug::Log(m_LocalRequest);
        }
        m_State = 1;
        m_Current = m_LocalRequest;
        return true;
    }
    case 1:
    {
        // The texture stays null when the request reports an error, and the IsAlive test below
        // then sends the load on to the store.
        VornaEngine::Texture2D* texture = nullptr;
        if (dorvan::IsNullOrEmpty(m_LocalRequest->GetError()))
            texture = m_LocalRequest->GetTexture();
        // The texture is taken out before the request is disposed of, here and in case 2.
        EndPhotoRequest(m_LocalRequest);
        if (VornaEngine::Object::IsAlive(texture))
        {
            m_LocalWidth = texture->get_width();
            m_LocalHeight = texture->get_height();
            m_LocalSprite = PhotoPanel::WholeSprite(texture);
            ShowSprite(m_LocalSprite);
            // A readable cached file ends the load without asking the store, so a photo changed
            // there is not fetched while the cached one exists.
            return Finish();
        }
        // No cached file, or one that does not read: ask the photo store.
        dorvan::String* remoteUrl = PhotoJoin(GameNet::ServerConfig::photoBaseUrl,
                                              PhotoJoin(m_PhotoName, PhotoText(Literals::kPhotoExtension)));
        if (m_SlotB)
            VornaEngine::Debug::Log(remoteUrl);
        m_RemoteRequest = StartPhotoRequest(remoteUrl);
        m_State = 2;
        m_Current = m_RemoteRequest;
        return true;
    }
    case 2:
    {
        if (!dorvan::IsNullOrEmpty(m_RemoteRequest->GetError()))
        {
            EndPhotoRequest(m_RemoteRequest);
            VornaEngine::Debug::Log(PhotoText(Literals::kPhotoDownloadFailedLog));
            return Finish();
        }
        if (!m_SlotB)
            VornaEngine::Debug::Log(PhotoJoin(PhotoText(Literals::kPhotoDownloadedLogPrefix),
                                              VornaEngine::Debug::MessageText(m_RemoteRequest)));
        VornaEngine::Texture2D* texture = m_RemoteRequest->GetTexture();
        // The downloaded bytes are taken as well, so the cache gets the file as the store sent it
        // and not a re-encoded picture.
        dorvan::Array<uint8_t>* bytes = m_RemoteRequest->GetBytes();
        EndPhotoRequest(m_RemoteRequest);
        // A reply without an error may still hold no picture. Ending here keeps such a reply out
        // of the cache, where it would be tried first on each later load.
        if (!VornaEngine::Object::IsAlive(texture))
        {
            VornaEngine::Debug::Log(PhotoText(Literals::kPhotoDownloadFailedLog));
            return Finish();
        }
        m_RemoteWidth = texture->get_width();
        m_RemoteHeight = texture->get_height();
        m_RemoteSprite = PhotoPanel::WholeSprite(texture);
        ShowSprite(m_RemoteSprite);
        WriteCache(bytes);
        return Finish();
    }
    default:
        return false;
    }
}

PhotoUpload* PhotoUpload::New(PhotoPanel* owner)
{
    auto* upload = dorvan::New<PhotoUpload>();
    upload->m_Owner = owner;
    return upload;
}

bool PhotoUpload::Finish()
{
    m_State = -1;
    m_Current = nullptr;
    return false;
}

// Confirms the record, then tells the player, hides the groups, refreshes the list and hides the
// panel. It is reached when there is no photo to send or after a successful upload, never after a
// failed one.
void PhotoUpload::CloseRecord()
{
    PhotoPanel* owner = dorvan::NullCheck(m_Owner);
    owner->SendConfirmation(Literals::kConfirmValue);
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(PhotoText(Literals::kRecordClosedText));
    owner->HideGroups();
    PhotoPanel::RefreshRecords();
    owner->Hide();
}

// State 0 checks slot A and posts the form; state 1 reads the outcome. The record is confirmed in
// state 1 and not when the request starts.
bool PhotoUpload::MoveNext()
{
    if (m_State == 0)
    {
        PhotoPanel* owner = dorvan::NullCheck(m_Owner);
        VornaEngine::Sprite* sprite = dorvan::NullCheck(owner->photoA)->GetSprite2D();
        // Any live sprite other than the placeholder counts as a photo, including one that
        // PhotoLoad put in the slot. Without a live placeholder to compare with, any live sprite
        // counts.
        const bool hasPhoto = VornaEngine::Object::IsAlive(sprite) &&
                              (!VornaEngine::Object::IsAlive(owner->placeholderSprite) ||
                               sprite->GetInstanceID() != owner->placeholderSprite->GetInstanceID());
        if (!hasPhoto)
        {
            // With no photo there is nothing to wait for: the record is confirmed at once and the
            // coroutine ends on its first step.
            CloseRecord();
            return Finish();
        }
        dorvan::String* name = PhotoPanel::PhotoNameOf(PhotoPanel::photoOwnerId);
        if (name == nullptr)
        {
            // No name to store the photo under: nothing is sent and the record stays open.
            dorvan::NullCheck(MessagePopup::Instance)->ShowText(PhotoText(Literals::kPhotoUploadFailedText));
            return Finish();
        }
        m_Form = VornaEngine::WWWForm::New();
        m_Form->AddField(PhotoText(Literals::kPhotoFormNameField), PhotoJoin(name, PhotoText(Literals::kPhotoExtension)));
        // The texture is encoded to JPG before the request is made, since the form has to be
        // complete when it is handed over.
        m_Form->AddBinaryData(PhotoText(Literals::kPhotoFormDataField),
                              dorvan::NullCheck(sprite->get_texture())->EncodeToJPG(Literals::kPhotoJpegQuality));
        m_Request = dorvan::New<VornaEngine::WWW>();
        m_Request->CtorWithForm(GameNet::ServerConfig::photoUploadUrl, m_Form);
        VornaEngine::Debug::LogLevel2(m_Request);
        m_State = 1;
        m_Current = m_Request;
        return true;
    }
    if (m_State == 1)
    {
        // The error is read before the request is disposed of, and the local variable keeps it for
        // the test and the log.
        dorvan::String* error = m_Request->GetError();
        EndPhotoRequest(m_Request);
        if (!dorvan::IsNullOrEmpty(error))
        {
            // The record stays open with the failure on screen: no confirmation of a photo the store
            // never got.
            VornaEngine::Debug::Log(error);
            dorvan::NullCheck(MessagePopup::Instance)->ShowText(PhotoText(Literals::kPhotoUploadFailedText));
            return Finish();
        }
        VornaEngine::Debug::Log(PhotoText(Literals::kPhotoUploadedLog));
        CloseRecord();
        return Finish();
    }
    return false;
}

// The registered field names drop the m_ prefix. MoveNext, get_Current and Reset are registered as
// virtual because they are the IEnumerator members through which the coroutine is driven.
DORVAN_DEFINE_CLASS(PhotoLoad, "", "PhotoLoad", kGameAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("cacheFolder", &PhotoLoad::m_CacheFolder, dorvan::kFieldPrivate);
    c.Field("photoName", &PhotoLoad::m_PhotoName, dorvan::kFieldPrivate);
    c.Field("localRequest", &PhotoLoad::m_LocalRequest, dorvan::kFieldPrivate);
    c.Field("localWidth", &PhotoLoad::m_LocalWidth, dorvan::kFieldPrivate);
    c.Field("localHeight", &PhotoLoad::m_LocalHeight, dorvan::kFieldPrivate);
    c.Field("localSprite", &PhotoLoad::m_LocalSprite, dorvan::kFieldPrivate);
    c.Field("remoteRequest", &PhotoLoad::m_RemoteRequest, dorvan::kFieldPrivate);
    c.Field("remoteWidth", &PhotoLoad::m_RemoteWidth, dorvan::kFieldPrivate);
    c.Field("remoteHeight", &PhotoLoad::m_RemoteHeight, dorvan::kFieldPrivate);
    c.Field("remoteSprite", &PhotoLoad::m_RemoteSprite, dorvan::kFieldPrivate);
    c.Field("cacheFilePath", &PhotoLoad::m_CacheFilePath, dorvan::kFieldPrivate);
    c.Field("state", &PhotoLoad::m_State, dorvan::kFieldPrivate);
    c.Field("current", &PhotoLoad::m_Current, dorvan::kFieldPrivate);
    c.Field("owner", &PhotoLoad::m_Owner, dorvan::kFieldPrivate);
    c.Field("slotB", &PhotoLoad::m_SlotB, dorvan::kFieldPrivate);
    c.Method<&PhotoLoad::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&PhotoLoad::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&PhotoLoad::Reset>("Reset", dorvan::kMethodVirtual);
}

// Registered in the same way as PhotoLoad; PhotoPanel::UploadPhoto hands it out as an IEnumerator.
DORVAN_DEFINE_CLASS(PhotoUpload, "", "PhotoUpload", kGameAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("form", &PhotoUpload::m_Form, dorvan::kFieldPrivate);
    c.Field("request", &PhotoUpload::m_Request, dorvan::kFieldPrivate);
    c.Field("state", &PhotoUpload::m_State, dorvan::kFieldPrivate);
    c.Field("current", &PhotoUpload::m_Current, dorvan::kFieldPrivate);
    c.Field("owner", &PhotoUpload::m_Owner, dorvan::kFieldPrivate);
    c.Method<&PhotoUpload::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&PhotoUpload::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&PhotoUpload::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace FarmGame
