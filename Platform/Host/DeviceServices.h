#pragma once

// Device services that plug-ins present to the user and that Linux has no counterpart of: the image
// pickers (camera and photo album), the address-book picker, alerts, the mail composer, the saved-photos
// album, the application's icon badge and scheduled local notifications, and opening another
// application's address. Each answers as a device would and records what it was asked; nothing here
// launches an outside program or sends anything. Tests (and a player) give the answers: the file a
// picker returns, the contact the user picks, the alert button pressed. Main thread only.

#include "Platform/Base/InstallSlot.h"
#include "Platform/Host/LocalNotification.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host
{
// Image pickers: the JPEG file whose picture the user takes or picks; none when the user cancels
// (the default).
void SetPickedImageFile(std::optional<std::string> jpegPath);
const std::optional<std::string>& GetPickedImageFile();

// The address-book picker. A person's values are what the address book holds for them; a fresh host
// answers with a fixture person, and none means the user cancels.
struct Contact
{
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::vector<std::string> phoneNumbers;
    std::vector<std::string> emailAddresses;
};
Contact FixtureContact();
void SetPickedContact(std::optional<Contact> contact);
const std::optional<Contact>& GetPickedContact();

// Alerts: buttons in order, the first the cancel button. Answers the index of the pressed button. The
// window host installs a presenter that shows a message box; without one the scripted button is
// pressed (0 unless set).
struct AlertRecord
{
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};
using AlertPresenter = int(const AlertRecord& alert);
extern constinit InstallSlot<AlertPresenter> gAlertPresenter;
int PresentAlert(const AlertRecord& alert);
void SetScriptedAlertButton(int index);
const std::vector<AlertRecord>& GetPresentedAlerts();

// The mail composer: the mails the user would have sent, never sent.
struct MailRecord
{
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::string attachmentMimeType;  // empty without an attachment
    std::string attachmentFileName;
    std::vector<uint8_t> attachment;
};
bool CanSendMail();  // true unless set otherwise
void SetCanSendMail(bool canSend);
void ComposeMail(MailRecord mail);
const std::vector<MailRecord>& GetComposedMails();

// The saved-photos album: a folder of the app container ("Media/DCIM"), with the user's answer about
// access (authorized unless set otherwise).
enum class PhotoAlbumAuthorization
{
    kNotDetermined = 0,
    kRestricted = 1,
    kDenied = 2,
    kAuthorized = 3,
};
PhotoAlbumAuthorization GetPhotoAlbumAuthorization();
void SetPhotoAlbumAuthorization(PhotoAlbumAuthorization authorization);
std::string GetPhotoAlbumPath();
// Copies the picture into the album; false when access is not authorized or the copy fails.
bool SaveToPhotoAlbum(const std::string& imagePath);

// The application's icon badge and its pending local notifications, in the order scheduled.
int32_t GetApplicationIconBadgeNumber();
void SetApplicationIconBadgeNumber(int32_t number);
struct ScheduledNotification
{
    uint64_t id = 0;
    LocalNotification notification;
};
// Answers the notification's id.
uint64_t ScheduleLocalNotification(const LocalNotification& notification);
const std::vector<ScheduledNotification>& GetScheduledLocalNotifications();
// False when no pending notification has the id (it fired or was cancelled).
bool CancelLocalNotification(uint64_t id);
void CancelAllLocalNotifications();

// Another application's address (a store page, a web page): recorded, nothing is launched.
void OpenApplicationURL(const std::string& url);
const std::vector<std::string>& GetOpenedApplicationURLs();

// Back to a fresh host's answers, records and album permission.
void ResetDeviceServices();
}  // namespace host
