#pragma once

// The farm game's fixed texts and numbers, in one table: object names and child paths, tags, preference
// keys, resource and file names, level names, log and message texts, and the colours of the generated
// atlas. The game's code, the content generator (tools/gamecontent), the bundle description
// (tools/databuilder/samples/farm.json, which spells the same names) and the tests read them from here.

#include "Scripts/Game/Farm/FieldLiterals.h"

#include <cstdint>

namespace FarmGame::Literals
{
// --- Scenes and the interface root
// The start-up scene (level 0) and the game scene it loads.
inline constexpr const char* kStartupLevel = "Startup";
inline constexpr const char* kGameLevel = "Farm";
// The interface root, found by name by every screen.
inline constexpr const char* kUiRootName = "UI Root";
// The fixed child of the interface root that the root references keep: the hub (the menu bar), which
// the second view hides while it is open and the return home shows again.
inline constexpr const char* kRootChildName = "Hub";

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
inline constexpr const char* kHideLater = "HideLater";
inline constexpr float kPopupSeconds = 1.0f;
inline constexpr int32_t kPopupRemainingCount = 80;
inline constexpr const char* kTriggerTargetPath = "Notice Mark";
inline constexpr const char* kFirstMessageText = "Touch an empty slot, then a seed.";
inline constexpr const char* kSecondMessageText = "Touch a grown slot, then Harvest.";
// Shown when what the player typed makes a request too long to send.
inline constexpr const char* kRequestTooLongText = "What you typed is too long to send.";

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
// The game's protocol schema text among the resources, installed for the network client at start-up.
inline constexpr const char* kSchemaResourcePath = "farmschema";
inline constexpr const char* kConfigLabels[5] = {"host:", "port:", "photos:", "upload:", "prefix:"};
// The remote switch text; the build's setting, served by the local game server's machine.
inline constexpr const char* kRemoteUrl = "http://127.0.0.1:8642/switch.txt";
inline constexpr const char* kRemoteLinePrefix = "Remote line: ";
inline constexpr const char* kSummaryPrefixes[5] = {"Server host: ", "Server port: ", "Photo URL: ", "Upload URL: ",
                                                    "Photo prefix: "};

// --- Entry screen, root references, text panel
inline constexpr int32_t kStartLoadingLogValue = 1111;
// How much earlier than the intro tween's end the next object shows.
inline constexpr float kIntroLeadSeconds = 0.3f;
inline constexpr const char* kTextPanelPath = "Text Panel";
inline constexpr const char* kTextPanelWindow = "Window";
inline constexpr const char* kTextPanelInput = "Window/Input";
inline constexpr const char* kTextPanelSend = "Window/Send";
inline constexpr const char* kEmptyTextMessage = "Please enter a text first.";

// --- Accounts: login, waiting indicator, SMS verification, user info, paged list, ticker, forms
inline constexpr const char* kWaitingIndicatorPath = "Waiting";
inline constexpr const char* kLoginRootPath = "Login";
// The login window's centre (reference pixels under the interface root, the page below the hub over
// the field; it holds the register button's moved place) and size.
inline constexpr float kLoginWindowX = 0.0f;
inline constexpr float kLoginWindowY = -37.5f;
inline constexpr int32_t kLoginWindowWidth = 350;
inline constexpr int32_t kLoginWindowHeight = 455;
inline constexpr const char* kLoginWindowPath = "Login/Login Window";
inline constexpr const char* kLoginAccountInput = "Login Account";
inline constexpr const char* kLoginPasswordInput = "Login Password";
// The four login-window buttons in the order they are found: login, quick login (the optional third
// is this one's neighbour below), registration, help popup.
inline constexpr const char* kLoginButtons[4] = {"Login Button", "Register Button", "Quick Button", "Help Button"};
inline constexpr float kMovedButtonX = -52.0f;
inline constexpr float kMovedButtonY = -161.0f;
inline constexpr const char* kRegisterWindowPath = "Login/Register Window";
inline constexpr const char* kRegisterInputs[5] = {"Register Phone", "New Password", "Confirm Password", "Register Code",
                                                    "Register Name"};
inline constexpr const char* kRegisterButtons[2] = {"Register Code Button", "Register Back"};
inline constexpr const char* kRegisterCountdownLabel = "Register Countdown";
// The registration's countdown reads "Again in 53 s" beside its code button.
inline constexpr const char* kRegisterCountdownPrefix = "Again in ";
inline constexpr const char* kRegisterCountdownSuffix = " s";
// Remembered credentials, in the credential store only.
inline constexpr const char* kAccountKey = "FarmAccount";
inline constexpr const char* kPasswordKey = "FarmPassword";
// The remote switch value that shows the quick-login button.
inline constexpr const char* kQuickLoginSwitch = "quick";
// Quick login ships with no account: the build's settings are empty.
inline constexpr const char* kQuickLoginAccount = "";
inline constexpr const char* kQuickLoginPassword = "";
// Mainland mobile numbers: eleven digits starting 1[3-9].
inline constexpr const char* kPhoneNumberPattern = "^1[3-9][0-9]{9}$";
inline constexpr int32_t kMinCredentialLength = 6;
inline constexpr float kCodeCountdownSeconds = 60.0f;
inline constexpr const char* kLoginRuleMessage = "Account and password need at least 6 characters.";
inline constexpr const char* kQuickLoginMessage = "Quick login is not available.";
inline constexpr const char* kInputRuleMessage = "Number and password need 6 characters; the passwords must match.";
inline constexpr const char* kMissingNumberMessage = "Please enter your phone number.";
inline constexpr const char* kInvalidNumberMessage = "That is not a valid phone number.";
inline constexpr const char* kRegistrationMessage = "Registration sent.";
inline constexpr const char* kRegistrationLogLine = "Opening the registration";
inline constexpr const char* kCodeRequestLogPrefix = "Code requested for ";
// The code buttons' caption while no countdown runs (also what a finished countdown writes).
inline constexpr const char* kCountdownDoneText = "Get code";
// SMS verification screen.
inline constexpr const char* kSmsZone = "86";
inline constexpr const char* kSmsFirstPagePath = "Verify";
inline constexpr const char* kSmsPasswordPagePath = "Verify Password";
inline constexpr const char* kSmsCloseButton = "Close";
inline constexpr const char* kSmsCodeButton = "Code Button";
inline constexpr const char* kSmsSubmitButton = "Submit";
inline constexpr const char* kSmsCodeButtonLabel = "Code Button/Label";
inline constexpr const char* kSmsCodeInput = "Code";
inline constexpr const char* kSmsPhoneInput = "Phone";
// The code page of the registration (flow 1) lies in the registration window.
inline constexpr const char* kSmsPage1Path = "Login/Register Window";
inline constexpr const char* kSmsPage1Button = "Register Submit";
inline constexpr const char* kSmsPage2Button = "Submit";
inline constexpr const char* kSmsNumberMissing = "Please enter your phone number.";
inline constexpr const char* kSmsCodeMissing = "Please enter the code you received.";
inline constexpr const char* kSmsPasswordInvalid = "Passwords need 6 characters and must match.";
inline constexpr const char* kSmsResultPrefixes[8] = {"Code check: ", "Zones: ", "Friends: ", "Submitted: ",
                                                      "Version: ", "Friends enabled: ", "Friend list: ",
                                                      "Contacts: "};
inline constexpr const char* kSmsConfirmButton = "Confirm";
inline constexpr const char* kSmsBackButton = "Back";
inline constexpr const char* kSmsPasswordInput = "Password";
inline constexpr const char* kSmsRepeatInput = "Repeat";
// User info panel and its dialogs.
inline constexpr const char* kInfoWindowPath = "User Info/Window";
inline constexpr const char* kInfoRootPath = "User Info";
inline constexpr const char* kInfoAvatarPath = "Window/Avatar";
inline constexpr const char* kLine1Path = "Window/Name";
inline constexpr const char* kLine2Path = "Window/Account";
inline constexpr const char* kLine3Path = "Window/Phone";
inline constexpr const char* kLine4Path = "Window/Line4";
inline constexpr const char* kLine5Path = "Window/Line5";
inline constexpr const char* kLine6Path = "Window/Line6";
inline constexpr const char* kLine7Path = "Window/Balance";
inline constexpr const char* kInfoLinePaths[7] = {kLine1Path, kLine2Path, kLine3Path, kLine4Path,
                                                  kLine5Path, kLine6Path, kLine7Path};
inline constexpr const char* kMaskedLinePath = "Window/Password";
// What each value of the user information is, on its left (the extras as the profile form names them),
// below the value's label at kInfoCaptionPath.
inline constexpr const char* kInfoLineCaptions[7] = {"Name", "Account", "Phone", "Extra", "Extra 1", "Extra 3", "Balance"};
inline constexpr const char* kInfoMaskedCaption = "Password";
inline constexpr const char* kInfoCaptionPath = "Caption";
inline constexpr const char* kRenameButtonPath = "Window/Rename";
inline constexpr const char* kPasswordButtonPath = "Window/Change Password";
inline constexpr const char* kAvatarButtonPath = "Window/Change Avatar";
inline constexpr const char* kRenameRootPath = "Rename";
inline constexpr const char* kRenameWindowPath = "Window";
inline constexpr const char* kRenameInputPath = "Window/Name";
inline constexpr const char* kRenameSendPath = "Window/Send";
// The password dialog is the verification screen's flow-2 page.
inline constexpr const char* kPasswordRootPath = "Change Password";
inline constexpr const char* kPasswordWindowPath = "Window";
inline constexpr const char* kPhoneInputPath = "Window/Phone";
inline constexpr const char* kCodeInputPath = "Window/Code";
inline constexpr const char* kNewPasswordInputPath = "Window/New Password";
inline constexpr const char* kCodeButtonPath = "Window/Code Button";
inline constexpr const char* kPasswordSubmitButton = "Window/Submit";
inline constexpr const char* kCountdownLabelPath = "Window/Countdown";
// The avatar dialog is the picture chooser's window.
inline constexpr const char* kAvatarRootPath = "Pictures";
inline constexpr const char* kAvatarWindowPath = "Window";
inline constexpr const char* kAvatarConfirmPath = "Window/Confirm";
inline constexpr const char* kChooserPreviewPath = "Window/Preview";
// The picture the avatar dialog shows: the chooser's preview picture.
inline constexpr const char* kAvatarPreviewPath = "Window/Preview/Photo";
inline constexpr const char* kAvatarListPath = "Window/Grid";
inline constexpr const char* kPhotoChildName = "Photo";
inline constexpr const char* kPictureItemResource = "PictureItem";
inline constexpr const char* kLine3LogPrefix = "Phone: ";
inline constexpr const char* kAvatarLogPrefix = "Avatar sent: ";
inline constexpr const char* kPasswordTooShortText = "Passwords need 6 characters and must match.";
inline constexpr const char* kPhoneMissingText = "Please enter your phone number.";
inline constexpr const char* kPhoneInvalidText = "That is not a valid phone number.";
// A profile update is its field's prefix, the value and the value suffix: the payload list
// ["field","value"], the value escaped inside its quotes.
inline constexpr const char* kRenamePrefix = "[\"name\",\"";
inline constexpr const char* kPasswordPrefix = "[\"password\",\"";
inline constexpr const char* kAvatarPrefix = "[\"avatar\",\"";
inline constexpr const char* kProfileValueSuffix = "\"]";
// Paged list, profile form, simple popup, label probe.
inline constexpr const char* kPagedListRoot = "Ranking";
inline constexpr const char* kPagedListWindow = "Ranking/Window";
inline constexpr const char* kPagedListThird = "Ranking/Window/Title";
inline constexpr const char* kPagedListPrevious = "Ranking/Window/Previous";
inline constexpr const char* kPagedListNext = "Ranking/Window/Next";
inline constexpr const char* kPagedListPage = "Ranking/Window/Page";
inline constexpr const char* kPagedListPageCount = "Ranking/Window/Pages";
inline constexpr const char* kPagedListRows = "Ranking/Window/Scroll/Rows";
inline constexpr const char* kPagedListForm = "Ranking/Window/Profile";
inline constexpr const char* kRowLabels[3] = {"Rank", "Name", "Score"};
inline constexpr const char* kRowSelectButton = "Select";
inline constexpr int32_t kPageRows = 20;
inline constexpr const char* kProfileFormRoot = "Profile Form";
inline constexpr const char* kProfileFormWindow = "Window";
inline constexpr const char* kProfileFormSend = "Window/Send";
inline constexpr const char* kProfileFormInputs[8] = {"Window/Account", "Window/Name", "Window/Password",
                                                      "Window/Repeat", "Window/Line5", "Window/Phone",
                                                      "Window/Line7", "Window/Line6"};
inline constexpr const char* kProfileFormLabel = "Window/Caption";
inline constexpr const char* kProfileFormCountdown = "Window/Countdown";
inline constexpr int32_t kProfileFormValue = 550;
inline constexpr const char* kFormMismatchMessage = "The passwords do not match.";
inline constexpr const char* kFormTooShortMessage = "The password needs at least 6 characters.";
inline constexpr const char* kSimplePopupPath = "Help";
// The help popup's middle (reference pixels under the interface root, over the login window's middle) and size.
inline constexpr float kHelpPopupY = -100.0f;
inline constexpr int32_t kHelpPopupWidth = 300;
inline constexpr int32_t kHelpPopupHeight = 150;
// The help popup: its label, what it says, and its one button, whose closing opens the SMS verification
// screen.
inline constexpr const char* kSimplePopupLabel = "Help Text";
inline constexpr const char* kSimplePopupText = "Forgot your password? Verify\nyour phone number with a code\nby text message, then choose\na new password.";
inline constexpr const char* kSimplePopupButton = "Help Continue";
inline constexpr const char* kSimplePopupCaption = "Verify phone";
inline constexpr const char* kProbeLabelName = "Label";
inline constexpr const char* kProbeLogPrefix = "Probed: ";
// News ticker.
inline constexpr const char* kTickerRootPath = "Ticker";
inline constexpr const char* kTickerLabelPath = "Label";
// The label starts this far right of the centre (plus half its width) and ends as far left.
inline constexpr float kTickerMargin = 300.0f;
// The game scene's ticker: seconds between two messages, and how fast a message scrolls (pixels a second).
inline constexpr float kTickerPauseSeconds = 2.0f;
inline constexpr float kTickerSpeed = 120.0f;

// --- Start-up, quit, notices
inline constexpr float kStartupWaitSeconds = 3.0f;
inline constexpr const char* kConnectionLostPath = "Connection Lost";
inline constexpr const char* kConnectionLostQuitButton = "Quit";
inline constexpr const char* kQuitLogLine = "Quitting: the connection to the server is lost";
inline constexpr const char* kNoticeText = "The news comes with every harvest.";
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

// --- Hub and its screens
// The hub (menu bar) below the interface root and its parts below it.
inline constexpr const char* kHubRootPath = kRootChildName;
inline constexpr const char* kAvatarPath = "Avatar";
inline constexpr const char* kBalanceLabelPath = "Balance";
inline constexpr const char* kNameLabelPath = "Name";
inline constexpr const char* kStateButtonPath = "Buttons/State";
inline constexpr const char* kPagedListButtonPath = "Buttons/Ranking";
inline constexpr const char* kTransferButtonPath = "Buttons/Transfer";
inline constexpr const char* kDetailButtonPath = "Buttons/Detail";
inline constexpr const char* kFeedbackButtonPath = "Buttons/Feedback";
inline constexpr const char* kRecordsButtonPath = "Buttons/Records";
inline constexpr const char* kBadgePath = "Buttons/Records/Badge";
inline constexpr const char* kSettingsButtonPath = "Buttons/Settings";
// Every screen the hub opens has a window below its root that carries the opening tween.
inline constexpr const char* kScreenWindowPath = "Window";
// The close control on a hub screen's window (the state panel and the store have their own).
inline constexpr const char* kScreenClosePath = "Window/Close";

// State panel: the window below the interface root and its parts.
inline constexpr const char* kStateRootPath = "State Panel";
inline constexpr const char* kStateCloseButton = "Close";
inline constexpr const char* kStateDailyButton = "Daily Button";
inline constexpr const char* kStateMonthlyButton = "Monthly Button";
inline constexpr const char* kStateDailyPage = "Daily";
inline constexpr const char* kStateMonthlyPage = "Monthly";
// Value labels: the prefix followed by the column number (1-7 on the daily page, 1-12 on the monthly).
inline constexpr const char* kStateDailyValuePrefix = "Day Value ";
inline constexpr const char* kStateMonthlyValuePrefix = "Month Value ";
inline constexpr const char* kDailyValuesKey = "daily";
inline constexpr const char* kMonthlyValuesKey = "monthly";
inline constexpr const char* kDailyLogPrefix = "daily";
// Month and day of month, two digits each.
inline constexpr const char* kDateLabelFormat = "MM/dd";
inline constexpr const char* kValueSuffix = "";
// While the current year is this one the monthly chart starts at its second column (not constant:
// tests set the year they run in).
inline const char* kMonthChartShiftYear = "2014";
inline constexpr float kDailyScale = 0.2f;
inline constexpr float kMonthlyScale = 0.01f;
inline constexpr float kDailyLabelOffset = -0.1f;
inline constexpr float kMonthlyLabelOffset = 0.1f;

// Record list panel.
inline constexpr int32_t kRecordsPerPage = 20;
inline constexpr const char* kRecordRootPath = "Records";
inline constexpr const char* kRecordWindowPath = kScreenWindowPath;
inline constexpr const char* kPreviousButtonPath = "Previous";
inline constexpr const char* kNextButtonPath = "Next";
inline constexpr const char* kPageLabelPath = "Page";
inline constexpr const char* kPageCountLabelPath = "Page Count";
inline constexpr const char* kRowContainerPath = "Window/Scroll/Rows";
inline constexpr const char* kRowIconPath = "Icon";
inline constexpr const char* kRowCaptionAPath = "Caption A";
inline constexpr const char* kRowTextPath = "Text";
inline constexpr const char* kRowCaptionBPath = "Caption B";
inline constexpr const char* kRowNamePath = "Name";
inline constexpr const char* kRowCaptionA = "Record:";
inline constexpr const char* kRowCaptionB = "From:";
namespace RecordReply
{
inline constexpr const char* kTotalKey = "total";
inline constexpr const char* kRecordsKey = "list";
inline constexpr const char* kIdKey = "id";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kRecordTextKey = "text";
inline constexpr const char* kStateKey = "state";
}  // namespace RecordReply
inline constexpr const char* kRecordListLog = "Showing the records";
inline constexpr const char* kRecordErrorPrefix = "Records reply unreadable: ";
inline constexpr const char* kRecordClickLogPrefix = "Opening record ";

// Entry list panel (the statistics).
inline constexpr int32_t kEntryPageSize = 20;
inline constexpr const char* kEntryListRootPath = "Statistics";
inline constexpr const char* kEntryTabA = "Tab A";
// Above each of a tab's seven value columns, the column's kind picture: "Kind 1" to "Kind 7" below the tab.
inline constexpr const char* kEntryColumnHeaderPrefix = "Kind ";
inline constexpr const char* kEntryTabB = "Tab B";
inline constexpr const char* kEntryCloseButton = "Close";
inline constexpr const char* kEntryPreviousA = "Previous A";
inline constexpr const char* kEntryNextA = "Next A";
inline constexpr const char* kEntryPreviousB = "Previous B";
inline constexpr const char* kEntryNextB = "Next B";
inline constexpr const char* kEntryTotalsTitle = "Total";
// The tab buttons, children of the panel's root, and their captions: tab A lists the holdings, tab B the
// harvests.
inline constexpr const char* kEntryTabButtonA = "Holdings Tab";
inline constexpr const char* kEntryTabButtonB = "Harvests Tab";
inline constexpr const char* kEntryTabCaptionA = "Holdings";
inline constexpr const char* kEntryTabCaptionB = "Harvests";
inline constexpr const char* kFirstPageText = "This is the first page.";
inline constexpr const char* kLastPageText = "This is the last page.";
inline constexpr const char* kStatsListKey = "list";
inline constexpr const char* kStatsNameKey = "name";
inline constexpr const char* kStatsTabAKey = "tab_a";
inline constexpr const char* kStatsTabBKey = "tab_b";
inline constexpr const char* kStatsKindKey = "number";
inline constexpr const char* kStatsValueKey = "value";

// Detail panel and amount dialog.
inline constexpr const char* kDetailRootPath = "Detail";
inline constexpr const char* kDetailWindowPath = kScreenWindowPath;
inline constexpr const char* kDetailExtraPath = "Window/Title";
inline constexpr const char* kDetailCloseButtonPath = "Window/Close";
inline constexpr const char* kDetailRowsPath = "Window/Rows";
inline constexpr const char* kDetailValuePath = "Amount";
inline constexpr const char* kDetailIconPath = "Icon";
inline constexpr const char* kDetailLimitPath = "Limit";
inline constexpr const char* kDetailButtonChildPath = "Give";
// The store rows' kind pictures.
inline constexpr const char* kKindSprite1 = "kind1";
inline constexpr const char* kKindSprite2 = "kind2";
inline constexpr const char* kKindSprite3 = "kind3";
inline constexpr const char* kKindSprite4 = "kind4";
inline constexpr const char* kKindSprite5 = "kind5";
inline constexpr const char* kKindSprite6 = "kind6";
inline constexpr const char* kKindSprite7 = "kind7";
inline constexpr const char* kKindSprites[7] = {kKindSprite1, kKindSprite2, kKindSprite3, kKindSprite4,
                                                kKindSprite5, kKindSprite6, kKindSprite7};
inline constexpr const char* kDetailListKey = "list";
inline constexpr const char* kKindKey = "kind";
inline constexpr const char* kAmountTextKey = "text";
inline constexpr const char* kAmountDialogPath = "Amount Dialog";
inline constexpr const char* kAmountConfirmPath = "Confirm";
inline constexpr const char* kAmountCancelPath = "Cancel";
inline constexpr const char* kAmountRefusedText = "Please choose an amount of at least 1.";

// Transfer panel.
inline constexpr const char* kTransferRootPath = "Transfer";
inline constexpr const char* kTransferWindowPath = kScreenWindowPath;
inline constexpr const char* kSearchInputPath = "Window/Search";
inline constexpr const char* kSearchButtonPath = "Window/Search Button";
inline constexpr const char* kResultNamePath = "Window/Result/Name";
inline constexpr const char* kResultAccountPath = "Window/Result/Account";
inline constexpr const char* kResultLine3Path = "Window/Result/Phone";
inline constexpr const char* kResultLine4Path = "Window/Result/Extra";
inline constexpr const char* kResultExtraPath = "Window/Result/Remark";
// What each search result is, on its left, in the order of the paths above (the name, the account, then
// the user information's third and fourth lines and the reply's further text), below each value's label
// at kInfoCaptionPath.
inline constexpr const char* kResultCaptions[5] = {"Name", "Account", "Phone", "Extra", "Remark"};
inline constexpr const char* kAmountInputPath = "Window/Amount";
inline constexpr const char* kTransferButtonChildPath = "Window/Send";
inline constexpr const char* kConfirmDialogPath = "Confirm";
inline constexpr const char* kConfirmPasswordPath = "Confirm/Password";
inline constexpr const char* kConfirmButtonPath = "Confirm/OK";
namespace SearchReply
{
inline constexpr const char* kAccountKey = "account";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kLine3Key = "phone";
inline constexpr const char* kLine4Key = "extra";
inline constexpr const char* kSearchExtraKey = "remark";
}  // namespace SearchReply
inline constexpr int32_t kTransferUnit = 10;
inline constexpr const char* kAccountNotFoundText = "No player has this account.";
inline constexpr const char* kOwnAccountText = "This is your own account.";
inline constexpr const char* kAmountMissingText = "Please enter an amount of at least 10.";
inline constexpr const char* kSearchFirstText = "Please search for the receiving account first.";
inline constexpr const char* kBalanceTooLowText = "Your balance is too low.";
inline constexpr const char* kTransferSentText = "The transfer is on its way.";
inline constexpr const char* kWrongPasswordText = "The password is wrong.";
inline constexpr const char* kNothingToConfirmText = "There is nothing to confirm.";
inline constexpr const char* kAmountNegativeText = "An amount to send cannot be below zero.";
inline constexpr const char* kBalanceLogPrefix = "Balance: ";

// Settings panel.
inline constexpr const char* kSettingsRootPath = "Settings";
inline constexpr const char* kSettingsWindowPath = kScreenWindowPath;
inline constexpr const char* kLeaveButtonPath = "Window/Leave";
inline constexpr const char* kEffectSliderPath = "Window/Effects";
inline constexpr const char* kMusicSliderPath = "Window/Music";
inline constexpr const char* kLeaveLog = "Leaving the farm";

// The game's own tags, in the order the tag manager lists them.
inline constexpr const char* kGameTags[] = {kLoopTag, kMusicTag, kFollowerTag, kSlotHolderTag, kItemBarTag};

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
// The game scene's sprite that a photo slot shows until its photo has loaded.
inline constexpr const char* kPhotoPlaceholderSprite = "Photo Placeholder";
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
// The post's icon under the panel: the sprite of the post's kind.
inline constexpr const char* kPhotoIconName = "Icon";
// The photo post reply: its keys, the layouts by picture count (0 to 7) and what each holds.
namespace PhotoPost
{
inline constexpr const char* kIdKey = "id";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kPictureKey = "photo";
inline constexpr const char* kValueKey = "value";
inline constexpr const char* kFurtherCountKey = "count";
inline constexpr const char* kPictureCountKey = "pictures";
inline constexpr const char* kKindKey = "kind";
inline constexpr const char* kTextKey = "text";
inline constexpr const char* kThirdTextKey = "caption";
inline constexpr int32_t kKindCount = 3;
inline constexpr int32_t kLayoutCount = 8;
// A post's text marks its line breaks with a backslash and an n.
inline constexpr const char* kTextMark = "\\n";
inline constexpr const char* kTextMarkReplacement = "\n";
// The three labels of every layout: the post's text, the name and the third text.
inline constexpr const char* kLabelNames[3] = {"Labels/Text", "Labels/Name", "Labels/Caption"};
// The object sets of the one- and two-picture layouts: the first shown when the further count is 2,
// the second otherwise.
inline constexpr const char* kObjectSetNames[2] = {"Asked Again", "First Ask"};
// The scene's layout objects under the panel, by picture count.
inline constexpr const char* kLayoutNames[kLayoutCount] = {kPhotoGroupInfo, kPhotoGroupA, kPhotoGroupB, "Layout 3",
                                                           "Layout 4",      "Layout 5",   "Layout 6",   "Layout 7"};
// The icon sprites by kind (record, own photo, another's photo): sprites of the game's atlas.
inline constexpr const char* kIconSprites[kKindCount] = {"Post Icon Record", "Post Icon Own", "Post Icon Other"};
inline constexpr const char* kIconCells[kKindCount] = {"icon-notes", "icon-send", "icon-mail"};
}  // namespace PhotoPost

// --- Message form
inline constexpr const char* kMessageFormRootPath = "Message Form";
inline constexpr const char* kMessageInputPath = "Input";
inline constexpr const char* kMessageSendPath = "Send";
inline constexpr const char* kMessageClosePath = "Close";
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
// One cell of the interface atlas: a sprite and its key colour. Flat cells are filled with it; frames,
// the coin and the kind pictures show it over their middle (so a widget's middle has it); the icons are
// drawn in it, and the avatar's ground is it.
struct AtlasColour
{
    const char* sprite;
    uint8_t r, g, b, a;
};
// The interface atlas's sprite names (besides the flat cells and the older frames below).
// Windows: an opaque dark frame with a light edge and rounded corners, nine-sliced (sliced type).
inline constexpr const char* kWindowSprite = "window";
// Buttons: a raised green plate with an outline, nine-sliced; and a text input's sunken dark box.
inline constexpr const char* kButtonSprite = "button";
inline constexpr const char* kInputSprite = "input";
// Icons drawn on a transparent ground: the balance's coin, the avatar placeholder, and one icon per hub
// button in the hub's order (state, ranking, transfer, store, notes, mail, settings), light on the
// button's green.
inline constexpr const char* kCoinSprite = "coin";
inline constexpr const char* kAvatarSprite = "avatar";
// The field's entry: a wooden gate (posts, rails and a brace) in the middle of the field's upper edge.
inline constexpr const char* kEntrySprite = "gate";
inline constexpr const char* kHubIconSprites[7] = {"icon-state", "icon-ranks", "icon-send", "icon-store",
                                                   "icon-notes", "icon-mail",  "icon-setup"};
// Each kind's ripe picture on the interface atlas (the store's rows and the seed buttons): kKindSprites,
// in its kind's colour (kKindBaseColours).
// The atlas's sprites, one square cell each, in cell order (left to right, top row first, as the kit's
// sprite rectangles count rows). The kinds' growth stages (older marks, flat) carry a dot of a darker
// shade per stage along their top edge; the framed sprites are drawn as frames of their border width.
inline constexpr AtlasColour kAtlasColours[] = {
    {"wheat-1", 236, 214, 120, 255}, {"wheat-2", 222, 190, 80, 255},   {"wheat-3", 204, 160, 40, 255},
    {"carrot-1", 250, 170, 90, 255}, {"carrot-2", 240, 130, 40, 255},  {"carrot-3", 220, 100, 20, 255},
    {"corn-1", 200, 230, 110, 255},  {"corn-2", 170, 210, 70, 255},    {"corn-3", 140, 190, 40, 255},
    {"slot", 120, 84, 50, 255},      {"panel", 64, 96, 160, 255},      {"button", 70, 150, 90, 255},
    {"popup", 34, 38, 52, 255},      {"bar", 220, 60, 60, 255},        {"entry", 46, 139, 87, 255},
    {"background", 110, 170, 80, 255},
    {kWindowSprite, 44, 62, 96, 255}, {kInputSprite, 26, 32, 44, 255}, {kCoinSprite, 244, 196, 48, 255},
    {kAvatarSprite, 120, 160, 205, 255},
    {"icon-state", 250, 250, 240, 255}, {"icon-ranks", 250, 250, 240, 255}, {"icon-send", 250, 250, 240, 255},
    {"icon-store", 250, 250, 240, 255}, {"icon-notes", 250, 250, 240, 255}, {"icon-mail", 250, 250, 240, 255},
    {"icon-setup", 250, 250, 240, 255},
    {"kind1", kKindBaseColours[0].r, kKindBaseColours[0].g, kKindBaseColours[0].b, 255},
    {"kind2", kKindBaseColours[1].r, kKindBaseColours[1].g, kKindBaseColours[1].b, 255},
    {"kind3", kKindBaseColours[2].r, kKindBaseColours[2].g, kKindBaseColours[2].b, 255},
    {"kind4", kKindBaseColours[3].r, kKindBaseColours[3].g, kKindBaseColours[3].b, 255},
    {"kind5", kKindBaseColours[4].r, kKindBaseColours[4].g, kKindBaseColours[4].b, 255},
    {"kind6", kKindBaseColours[5].r, kKindBaseColours[5].g, kKindBaseColours[5].b, 255},
    {"kind7", kKindBaseColours[6].r, kKindBaseColours[6].g, kKindBaseColours[6].b, 255},
    {kEntrySprite, 150, 105, 60, 255},
};
inline constexpr int32_t kAtlasCell = 32;
inline constexpr int32_t kAtlasColumns = 8;
inline constexpr int32_t kAtlasSize = kAtlasCell * kAtlasColumns;  // square, 8 x 8 cells
inline constexpr AtlasColour kBorderColour = {"border", 20, 20, 20, 255};
// The sprites drawn as nine-slice frames, with the width of their fixed edge in atlas pixels.
struct FramedSprite
{
    const char* sprite;
    int32_t border;
};
inline constexpr FramedSprite kFramedSprites[] = {{"slot", 3},          {"panel", 5}, {kButtonSprite, 3},
                                                  {"popup", 5},         {"bar", 2},   {kWindowSprite, 6},
                                                  {kInputSprite, 4}};
// The start-up scene's picture: a square texture of this side, drawn over the whole screen.
inline constexpr int32_t kStartupPictureSize = 1024;
inline constexpr const char* kStartupPictureFile = "startup.png";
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
// The game scene's reference screen size and the entry gate's place (widget centre on the field, in
// reference pixels: its top on the field's upper edge, under the first row's items) and size.
inline constexpr float kReferenceWidth = 960.0f;
inline constexpr float kReferenceHeight = 640.0f;
inline constexpr float kEntryX = 0.0f;
inline constexpr float kEntryY = 148.0f;
inline constexpr int32_t kEntryWidth = 60;
inline constexpr int32_t kEntryHeight = 24;

// --- Captions of the screens (the scene description puts them on the controls)
inline constexpr const char* kLoginAccountCaption = "Account";
inline constexpr const char* kLoginPasswordCaption = "Password";
// The login window's buttons' captions, in the order of kLoginButtons.
inline constexpr const char* kLoginButtonCaptions[4] = {"Log in", "Register", "Quick login", "Help"};
inline constexpr const char* kRegisterInputCaptions[5] = {"Phone", "Password", "Repeat", "Code", "Name"};
inline constexpr const char* kRegisterButtonCaptions[2] = {"Get code", "Back"};
inline constexpr const char* kRegisterSubmitCaption = "Register";
inline constexpr const char* kModeACaption = "Tend";
inline constexpr const char* kModeBCaption = "Take";
inline constexpr const char* kFestivalCaption = "Festival";
inline constexpr const char* kStartCaption = "Start";
inline constexpr const char* kInfoActionCaption = "Harvest";
// The level information's caption before the following kind's name: "Next  Corn".
inline constexpr const char* kInfoNextKindCaption = "Next";
inline constexpr const char* kConfirmCaption = "OK";
inline constexpr const char* kCancelCaption = "Cancel";
inline constexpr const char* kCloseCaption = "Close";
inline constexpr const char* kQuitCaption = "Quit";
// What the connection-lost panel says: what happened and the way on.
inline constexpr const char* kConnectionLostText = "The connection to the game\nserver is lost. Quit and\nstart the game again.";
inline constexpr const char* kVisitHomeCaption = "Home";
inline constexpr const char* kVisitRequestCaption = "Ask";
inline constexpr const char* kRanksTitle = "Ranks";
// The records' title, as the hub's button that opens them reads.
inline constexpr const char* kRecordsTitle = "Mail";
inline constexpr const char* kRecordTitlePath = "Window/Title";
// The words around a page number and page count (the ranking's and the records'): "Page 1 of 3".
inline constexpr const char* kPageCaption = "Page";
inline constexpr const char* kPageOfCaption = "of";
inline constexpr const char* kPreviousCaption = "Previous";
inline constexpr const char* kNextCaption = "Next";
inline constexpr const char* kSendCaption = "Send";
inline constexpr const char* kSelectCaption = "Pick";
// The account screens' parts' captions by their child names.
struct PartCaption
{
    const char* part;
    const char* caption;
};
inline constexpr PartCaption kPartCaptions[] = {
    {"Rename", "Rename"},       {"Change Password", "Password"}, {"Change Avatar", "Picture"},
    {"Send", "Send"},           {"Code Button", "Get code"},     {"Submit", "Submit"},
    {"Confirm", "OK"},          {"Previous", "Previous"},        {"Next", "Next"},
    {"Profile", "Profile"},     {"Close", "Close"},              {"Back", "Back"},
    {"Name", "Name"},           {"Phone", "Phone"},              {"Code", "Code"},
    {"New Password", "New password"}, {"Account", "Account"},    {"Password", "Password"},
    {"Repeat", "Repeat"},       {"Line5", "Extra 1"},            {"Line7", "Extra 2"},
    {"Line6", "Extra 3"},       {"Input", "Notes"},              {"Search", "Account"},
    {"Amount", "Amount"},
};
// The store's column headers.
inline constexpr const char* kStoreHeaders[3] = {"Kind", "Amount", "Limit"};
inline constexpr const char* kGiveCaption = "Give";
// A locked kind's seed button.
inline constexpr const char* kLockedCaption = "Locked";
}  // namespace FarmGame::Literals
