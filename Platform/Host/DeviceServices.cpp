/*
 * Stands in for device features with one process-wide state that holds both the scripted answers
 * and the records of what was asked. Setters choose the answers, requests such as PresentAlert or
 * ComposeMail append to the records, and getters return references into the same state. Nothing
 * locks it. Saving to the photo album is the one operation that touches the disk.
 */
#include "Platform/Host/DeviceServices.h"

#include "Platform/Host/AppContainer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace host
{
// Kept outside the state below, so ResetDeviceServices leaves an installed presenter in place.
constinit InstallSlot<AlertPresenter> gAlertPresenter;

namespace
{
// The initial values are a fresh host's answers. ResetDeviceServices assigns a new object of this
// type, so a field added here is reset without further code.
struct DeviceServicesState
{
    std::optional<std::string> pickedImage;
    std::optional<Contact> pickedContact = FixtureContact();
    int scriptedButton = 0;
    std::vector<AlertRecord> alerts;
    bool canSendMail = true;
    std::vector<MailRecord> mails;
    PhotoAlbumAuthorization albumAuthorization = PhotoAlbumAuthorization::kAuthorized;
    int32_t badge = 0;
    uint64_t nextNotificationID = 1;
    std::vector<ScheduledNotification> scheduled;
    std::vector<std::string> openedURLs;
};

DeviceServicesState& Services()
{
    static DeviceServicesState state;
    return state;
}
}  // namespace

void SetPickedImageFile(std::optional<std::string> jpegPath)
{
    Services().pickedImage = std::move(jpegPath);
}

const std::optional<std::string>& GetPickedImageFile()
{
    return Services().pickedImage;
}

Contact FixtureContact()
{
    return Contact{"Ada", "King", {"+44 20 7946 0000"}, {"ada@example.org"}};
}

void SetPickedContact(std::optional<Contact> contact)
{
    Services().pickedContact = std::move(contact);
}

const std::optional<Contact>& GetPickedContact()
{
    return Services().pickedContact;
}

int PresentAlert(const AlertRecord& alert)
{
    // Recorded before the presenter runs, so the alert is already listed while it is being shown.
    Services().alerts.push_back(alert);
    if (AlertPresenter* presenter = gAlertPresenter.Get())
        return presenter(alert);
    // The scripted index is not used up: it answers later alerts too, until it is set again or the
    // services are reset.
    return Services().scriptedButton;
}

void SetScriptedAlertButton(int index)
{
    Services().scriptedButton = index;
}

const std::vector<AlertRecord>& GetPresentedAlerts()
{
    return Services().alerts;
}

bool CanSendMail()
{
    return Services().canSendMail;
}

void SetCanSendMail(bool canSend)
{
    Services().canSendMail = canSend;
}

void ComposeMail(MailRecord mail)
{
    Services().mails.push_back(std::move(mail));
}

const std::vector<MailRecord>& GetComposedMails()
{
    return Services().mails;
}

PhotoAlbumAuthorization GetPhotoAlbumAuthorization()
{
    return Services().albumAuthorization;
}

void SetPhotoAlbumAuthorization(PhotoAlbumAuthorization authorization)
{
    Services().albumAuthorization = authorization;
}

std::string GetPhotoAlbumPath()
{
    return CurrentAppContainer().GetHome() + "/Media/DCIM";
}

bool SaveToPhotoAlbum(const std::string& imagePath)
{
    // Only kAuthorized passes; kNotDetermined is refused like a denial, before any folder is made.
    if (Services().albumAuthorization != PhotoAlbumAuthorization::kAuthorized)
        return false;
    namespace fs = std::filesystem;
    // The overloads that take an error code turn file system failures into a false answer instead
    // of an exception.
    std::error_code error;
    const fs::path album = GetPhotoAlbumPath();
    fs::create_directories(album, error);
    if (error)
        return false;
    // Numbered as a camera roll numbers its pictures, so that equal file names do not replace each other.
    size_t count = 0;
    for (auto it = fs::directory_iterator(album, error); !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    // The number is one more than the count of entries in the album: with two there,
    // "/tmp/cat.jpg" is saved as "IMG_3.jpg".
    const fs::path target = album / ("IMG_" + std::to_string(count + 1) + fs::path(imagePath).extension().string());
    return fs::copy_file(imagePath, target, fs::copy_options::overwrite_existing, error) && !error;
}

int32_t GetApplicationIconBadgeNumber()
{
    return Services().badge;
}

void SetApplicationIconBadgeNumber(int32_t number)
{
    // A negative number becomes 0.
    Services().badge = std::max(0, number);
}

uint64_t ScheduleLocalNotification(const LocalNotification& notification)
{
    // Ids start at 1 and are not reused after a cancellation, so 0 is not handed out to a
    // notification.
    const uint64_t id = Services().nextNotificationID++;
    Services().scheduled.push_back(ScheduledNotification{id, notification});
    return id;
}

const std::vector<ScheduledNotification>& GetScheduledLocalNotifications()
{
    return Services().scheduled;
}

bool CancelLocalNotification(uint64_t id)
{
    std::vector<ScheduledNotification>& scheduled = Services().scheduled;
    auto found = std::find_if(scheduled.begin(), scheduled.end(), [id](const ScheduledNotification& entry) { return entry.id == id; });
    if (found == scheduled.end())
        return false;
    // Erasing keeps the remaining notifications in the order they were scheduled.
    scheduled.erase(found);
    return true;
}

void CancelAllLocalNotifications()
{
    Services().scheduled.clear();
}

void OpenApplicationURL(const std::string& url)
{
    Services().openedURLs.push_back(url);
}

const std::vector<std::string>& GetOpenedApplicationURLs()
{
    return Services().openedURLs;
}

void ResetDeviceServices()
{
    // Assigns into the same object, so references from the getters still refer to live members,
    // now with fresh contents. Notification ids start at 1 again, so an id from before may match a
    // new notification.
    Services() = DeviceServicesState();
}
}  // namespace host
