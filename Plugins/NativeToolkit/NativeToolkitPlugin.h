#pragma once

// The native toolkit plug-in: device services the engine does not offer, for the game's managed
// toolkit. Plain entry points with UTF-8 texts that live for the call (null reads as empty), run on the
// main thread. What answers later goes to the game object "NativeToolkit" through the native-to-script
// queue, so scripts see it in a later frame: "OnCameraFinished" and "OnPickImage" (the picture's JPEG
// file, or "Cancelled"), "OnPickContactFinished" (a JSON object), "OnDialogPress" ("Yes" or "No") and
// "OnRatePress" ("0", "1" or "2"). On this host the services are the host's stand-ins
// (Platform/Host/DeviceServices.h).

#include <cstdint>
#include <string>

inline constexpr const char* kNativeToolkitObject = "NativeToolkit";
// The picked-image file in the temporary folder, rewritten by each pick.
inline constexpr const char* kPickedImageFileName = "image.jpg";
// The store's host in the review page's address.
inline constexpr const char* kStoreHost = "apps.store.example";

// The picked-image file's full path.
std::string PickedImagePath();
// The store review page for an application identifier of digits on the system version; empty for an
// identifier that is not all digits.
std::string StoreReviewURL(const std::string& applicationID, const char* systemVersion);

extern "C"
{
void openCamera();
void pickImage();
void pickContact();
void showConfirm(const char* title, const char* message, const char* firstButton, const char* secondButton);
void showAlert(const char* title, const char* message, const char* button);
void sendEmail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
               const char* attachmentPath);
// 0 not saved (no file, or not a readable image), 1 saved, 2 access denied.
int32_t saveImageToCameraRoll(const char* path);
void scheduleLocalNotification(const char* identifier, const char* title, const char* message, int32_t delayMinutes,
                               const char* sound);
void clearLocalNotification(const char* identifier);
void clearAllLocalNotifications();
bool wasLaunchedFromNotification();
// A malloc'ed copy of the current locale's country code, or null.
char* getLocale();
void rateApp(const char* title, const char* message, const char* rateButton, const char* secondButton,
             const char* thirdButton, const char* applicationID);
}

// The launched-from-notification flag, which the application delegate writes.
void SetLaunchedFromNotification(bool launched);
