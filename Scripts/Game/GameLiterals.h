#pragma once

// The farm game's fixed texts and numbers, in one table: object names and child paths, tags, preference
// keys, resource and file names, level names, log and message texts, and the colours of the generated
// atlas. The game's code, the content generator (tools/gamecontent), the bundle description
// (tools/databuilder/samples/farm.json, which spells the same names) and the tests read them from here.

#include <cstdint>

namespace FarmGame::Literals
{
// --- Scenes and the interface root
// The start-up scene (level 0) and the game scene it loads.
inline constexpr const char* kStartupLevel = "Startup";
inline constexpr const char* kGameLevel = "Farm";
// The interface root, found by name by every screen.
inline constexpr const char* kUiRootName = "UI Root";
// The fixed child of the interface root that the root references keep: the kit's camera.
inline constexpr const char* kRootChildName = "Camera";

// --- Game state
// The zero text: parses as 0; the slot amounts and the countdown's number format start from it.
inline constexpr const char* kZeroText = "0";
inline constexpr const char* kRateLogPrefix = "Rate: ";
// Appended to a count of seconds it makes a count of 100-nanosecond ticks.
inline constexpr const char* kSecondsToTicksSuffix = "0000000";
// Shown after the item list's day count.
inline constexpr const char* kDayCountSuffix = " days";

// --- Message popup
inline constexpr const char* kPopupWindowPath = "Popup";
inline constexpr const char* kPopupLabelPath = "Label";
inline constexpr const char* kPopupHideCoroutine = "HideLater";
inline constexpr float kPopupSeconds = 1.0f;
inline constexpr int32_t kPopupRemainingCount = 80;
inline constexpr const char* kTriggerTargetPath = "Notice Mark";
inline constexpr const char* kFirstMessageText = "The farm is open.";
inline constexpr const char* kSecondMessageText = "The farm is closed.";

// --- Sound
inline constexpr const char* kLoopTag = "SoundLoop";
inline constexpr const char* kMusicTag = "Music";
inline constexpr const char* kLoopPrefix = "Loop ";
inline constexpr const char* kMusicPrefix = "Music ";
inline constexpr const char* kSoundNameSuffix = " Sound";
inline constexpr const char* kEffectVolumeKey = "EffectVolume";
inline constexpr const char* kMusicVolumeKey = "MusicVolume";
inline constexpr const char* kSoundSwitchKey = "SoundOn";
inline constexpr const char* kMusicSwitchKey = "MusicOn";
inline constexpr const char* kSoundFailurePrefix = "No sound named ";
inline constexpr const char* kSoundFailureSuffix = " to play";
inline constexpr const char* kSoundSafeFailurePrefix = "Sound failed: ";
inline constexpr const char* kSoundSafeFailureSeparator = ": ";
// The main music (the root references and the slot field start it) and the music starter's chime.
inline constexpr const char* kMainMusicClip = "farm-theme";
inline constexpr const char* kChimeClip = "chime";
inline constexpr const char* kClickClip = "click";

// --- Server configuration
// Under the application data folder on the desktop platform codes; a text asset of the resources on
// the device's.
inline constexpr const char* kConfigFileName = "/farmconfig.txt";
inline constexpr const char* kConfigResourcePath = "farmconfig";
inline constexpr const char* kConfigLabels[5] = {"host:", "port:", "photos:", "upload:", "prefix:"};
// The remote switch text; the build's setting, served by the local game server's machine.
inline constexpr const char* kRemoteUrl = "http://127.0.0.1:8642/switch.txt";
// The remote fetch gives up after this many seconds of real time and leaves the switch as it is.
inline constexpr float kRemoteTimeoutSeconds = 5.0f;
inline constexpr const char* kRemoteLinePrefix = "Remote line: ";
inline constexpr const char* kSummaryPrefixes[5] = {"Server host: ", "Server port: ", "Photo URL: ", "Upload URL: ",
                                                    "Photo prefix: "};
// Longest configuration or remote line that is taken; a longer one ends loading with an error.
inline constexpr int32_t kMaxConfigLineLength = 1024;

// --- Entry screen, root references, text panel
inline constexpr int32_t kStartLoadingLogValue = 1111;
// How much earlier than the intro tween's end the next object shows.
inline constexpr float kIntroLeadSeconds = 0.3f;
inline constexpr const char* kTextPanelPath = "Text Panel";
inline constexpr const char* kTextPanelWindow = "Window";
inline constexpr const char* kTextPanelInput = "Window/Input";
inline constexpr const char* kTextPanelSend = "Window/Send";
inline constexpr const char* kEmptyTextMessage = "Please enter a text first.";

// --- Start-up, quit, notices
inline constexpr float kStartupWaitSeconds = 3.0f;
inline constexpr const char* kConnectionLostPath = "Connection Lost";
inline constexpr const char* kConnectionLostQuitButton = "Quit";
inline constexpr const char* kQuitLogLine = "Quitting: the connection to the server is lost";
inline constexpr const char* kNoticeText = "News arrive every morning.";
// Account names: four to sixteen letters, digits or underscores somewhere in the text.
inline constexpr const char* kValidationPattern = "[A-Za-z0-9_]{4,16}";

// --- Screen fit, scrolling
inline constexpr const char* kFitCameraObject = "Fit Camera";
inline constexpr const char* kScreenWidthPrefix = "Screen width: ";
inline constexpr const char* kScreenHeightPrefix = "Screen height: ";
inline constexpr const char* kDragSurfaceName = "Drag Surface";
inline constexpr const char* kFollowerTag = "ScrollFollower";
inline constexpr float kScrollMaxY = 160.0f;
inline constexpr float kScrollDeadZone = 2.0f;
inline constexpr float kScrollFactor = 1.3f;

// The game's own tags, in the order the tag manager lists them.
inline constexpr const char* kGameTags[] = {kLoopTag, kMusicTag, kFollowerTag};

// --- Photos: download, cache, upload and the photo panel
// Photo name: photoNamePrefix + separator + owner id; owner ids outside [0-9A-Za-z_-]{1,64} name no photo.
inline constexpr const char* kPhotoNameSeparator = "_";
inline constexpr int32_t kPhotoOwnerIdMaxLength = 64;
inline constexpr const char* kPhotoExtension = ".jpg";
// Under the persistent data path; ends with the separator the photo name follows.
inline constexpr const char* kPhotoCacheFolder = "/photos/";
inline constexpr const char* kLocalFileUrlPrefix = "file://";
inline constexpr const char* kPhotoFormNameField = "name";
inline constexpr const char* kPhotoFormDataField = "photo";
inline constexpr int32_t kPhotoJpegQuality = 75;
inline constexpr int32_t kPickedPhotoWidth = 1024;
inline constexpr const char* kLoadPhotoACoroutine = "LoadPhotoA";
inline constexpr const char* kLoadPhotoBCoroutine = "LoadPhotoB";
inline constexpr const char* kUploadPhotoCoroutine = "UploadPhoto";
inline constexpr const char* kPhotoDownloadFailedLog = "Photo download failed";
inline constexpr const char* kPhotoDownloadedLogPrefix = "Photo downloaded: ";
inline constexpr const char* kPhotoCacheFileLogPrefix = "Photo cache file: ";
inline constexpr const char* kPhotoUploadedLog = "Photo uploaded";
inline constexpr const char* kPhotoOwnerRefusedLog = "Photo owner id refused: ";
inline constexpr const char* kPhotoUploadFailedText = "The photo could not be sent.";
inline constexpr const char* kRecordClosedText = "The record is closed.";
inline constexpr const char* kRecordReplyLog = "Record reply";
// The record confirmation's answer values.
inline constexpr const char* kConfirmValue = "1";
inline constexpr const char* kSecondAnswerValue = "2";
inline constexpr const char* kThirdAnswerValue = "3";
inline constexpr const char* kPhotoPanelPath = "Photo Panel";
inline constexpr const char* kPhotoPictureNames[3] = {"Picture 1", "Picture 2", "Picture 3"};
inline constexpr const char* kPhotoGroupInfo = "Info";
inline constexpr const char* kPhotoGroupA = "Slot A";
inline constexpr const char* kPhotoGroupB = "Slot B";
inline constexpr const char* kPhotoInfoLabels[2] = {"Labels/Name", "Labels/Text"};
inline constexpr const char* kPhotoSlotChildName = "Photo";
inline constexpr const char* kPhotoViewerPath = "Viewer/Photo";
inline constexpr const char* kPhotoThumbnailName = "Thumbnail";
inline constexpr const char* kPhotoCloseName = "Close";
inline constexpr const char* kPhotoConfirmName = "Confirm";
inline constexpr const char* kPhotoRejectName = "Reject";
inline constexpr const char* kPhotoMessageName = "Message";
inline constexpr const char* kPhotoNoteName = "Note";
inline constexpr const char* kPhotoPickName = "Pick";

// --- Message form
inline constexpr const char* kMessageFormRootPath = "Message Form";
inline constexpr const char* kMessageInputPath = "Input";
inline constexpr const char* kMessageSendPath = "Send";
inline constexpr const char* kMessageRequestName = "message";
inline constexpr const char* kRecordIdArgKey = "record";
inline constexpr const char* kRecordTextArgKey = "record_text";
inline constexpr const char* kMessageArgKey = "message";
inline constexpr const char* kMessageSentText = "Your message was sent.";
inline constexpr const char* kMessageEmptyText = "Please write a message first.";

// --- XML data
// The node SelectNode paths start from.
inline constexpr const char* kXmlTopPath = "/records";
inline constexpr const char* kXmlResourcePath = "records";

// --- Animated item icon and idle animator
// The first four play at once and load no picture; the last two keep their icon but are held.
inline constexpr const char* kAnimatedItemNames[6] = {"Hen", "Cow", "Sheep", "Pig", "Chest", "Gift"};
inline constexpr const char* kItemPicturePrefix = "Items/";
inline constexpr int32_t kItemIconSize = 60;
inline constexpr float kItemHoldSeconds = 1.0f;
inline constexpr const char* kItemAnimationState = "Bounce";
inline constexpr const char* kIdleParameterName = "Idle";

// --- Generated content
// One flat colour of the atlas: a sprite (or growth stage) and its RGBA.
struct AtlasColour
{
    const char* sprite;
    uint8_t r, g, b, a;
};
// The atlas's sprites, one square cell each, in cell order (left to right, top row first, as the kit's
// sprite rectangles count rows). The kinds' growth stages carry a mark of a darker shade (one dot per
// stage) along their top edge; the frame sprites a one-pixel border of kBorderColour.
inline constexpr AtlasColour kAtlasColours[] = {
    {"wheat-1", 236, 214, 120, 255}, {"wheat-2", 222, 190, 80, 255},   {"wheat-3", 204, 160, 40, 255},
    {"carrot-1", 250, 170, 90, 255}, {"carrot-2", 240, 130, 40, 255},  {"carrot-3", 220, 100, 20, 255},
    {"corn-1", 200, 230, 110, 255},  {"corn-2", 170, 210, 70, 255},    {"corn-3", 140, 190, 40, 255},
    {"slot", 120, 84, 50, 255},      {"panel", 64, 96, 160, 230},      {"button", 70, 150, 90, 255},
    {"popup", 30, 30, 40, 220},      {"bar", 220, 60, 60, 255},        {"entry", 46, 139, 87, 255},
    {"background", 110, 170, 80, 255},
};
inline constexpr int32_t kAtlasCell = 32;
inline constexpr int32_t kAtlasColumns = 4;
inline constexpr int32_t kAtlasSize = kAtlasCell * kAtlasColumns;  // square, 4 x 4 cells
inline constexpr AtlasColour kBorderColour = {"border", 20, 20, 20, 255};
// The sprites drawn with a border (nine-slice frames).
inline constexpr const char* kFramedSprites[] = {"slot", "panel", "button", "popup", "bar"};
// The sine tones: a clip name, its frequency in hertz and length in seconds (44100 Hz, 16-bit mono).
struct ToneClip
{
    const char* name;
    float hertz;
    float seconds;
};
inline constexpr ToneClip kToneClips[] = {{kMainMusicClip, 220.0f, 2.0f}, {kChimeClip, 880.0f, 0.25f},
                                          {kClickClip, 1320.0f, 0.05f}};
// The game server the generated configuration names (the local game server's default).
inline constexpr const char* kDefaultServerHost = "127.0.0.1";
inline constexpr int32_t kDefaultServerPort = 7788;
// The game scene's reference screen size and the entry sprite's place (widget centre under the
// interface root, in reference pixels) and size.
inline constexpr float kReferenceWidth = 960.0f;
inline constexpr float kReferenceHeight = 640.0f;
inline constexpr float kEntryX = -120.0f;
inline constexpr float kEntryY = 60.0f;
inline constexpr int32_t kEntryWidth = 120;
inline constexpr int32_t kEntryHeight = 80;
}  // namespace FarmGame::Literals
