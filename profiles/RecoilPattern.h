#pragma once
// Recoil patterns: the ".Shoot" files of a mouse, one per gun ("ShootData_<g>.Shoot" in the
// mouse model's data folder, factory copies under the same names in the default data folder).
//
// A pattern document is a JSON object whose "Events" list holds six events per bullet:
//   6b     Type 1 "down" Button 1  Delay 10      left button press
//   6b+1   Type 1 "up"   Button 1  Delay 0       left button release
//   6b+2   Type 4 dirX   Button x  Delay 5       horizontal pull ("down" = left)
//   6b+3   Type 5 dirY   Button y  Delay delay   vertical pull ("down" = up)
//   6b+4   Type 4 dirX   Button 0  Delay 0       end of the horizontal pull
//   6b+5   Type 5 dirY   Button 0  Delay 0       end of the vertical pull
// Members other than "Events" (and elements the page does not touch) are kept as they are.
//
// One module for everyone who reads or writes these files: the recoil page (show, save,
// reset, import, export) and the mouse's recoil upload. So the page shows exactly what the
// mouse gets: an "Action" counts as "down" only when it is exactly "down" (as the device
// bytes do), and values are clamped, never wrapped.
//
// "Delay" is written as a JSON integer; a delay stored as decimal text ("90") still reads.
//
// A valid pattern (what may reach the mouse or be imported): "Events" is a list of at most
// 180 elements, each an object with integer "Type" 0-127, "Action" exactly "down" or "up",
// integer "Button" 0-255 and "Delay" 0-65535 (an integer, or text of decimal digits only).
// Four valid patterns make an event-area image of at most 16 + 6*4 + 4*720 = 2920 bytes.
//
// No UI here; operations return a status and RecoilStatusMessage gives the message key.

#include <json/json.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

inline constexpr int kRecoilGunCount = 4;
inline constexpr int kRecoilBulletCount = 30;
inline constexpr int kRecoilEventsPerBullet = 6;
inline constexpr int kRecoilMaxEvents = kRecoilBulletCount * kRecoilEventsPerBullet;  // 180
inline constexpr int kRecoilMaxDistance = 255;
inline constexpr int kRecoilMaxDelay = 65535;
// An import larger than this is refused without being read.
inline constexpr std::size_t kRecoilMaxFileBytes = std::size_t{256} * 1024;

// "ShootData_<gun>.Shoot".
std::string RecoilFileName(int gun);
// folder + file name; a '/' is added when the folder does not end with one.
std::string RecoilFilePath(const std::string& folder, int gun);

// One bullet as the page shows it.
struct RecoilBullet {
    bool left = false;  // horizontal "Action" exactly "down"
    int x = 0;          // horizontal distance 0-255
    bool up = false;    // vertical "Action" exactly "down"
    int y = 0;          // vertical distance 0-255
    int delay = 0;      // delay after the bullet, 0-65535 ms
    bool operator==(const RecoilBullet&) const = default;
};

enum class RecoilStatus {
    Ok,
    Missing,     // no file (or an empty one)
    TooLarge,    // over kRecoilMaxFileBytes: never read
    Unreadable,  // exists but could not be read
    NotJson,     // not a JSON document
    NotPattern,  // JSON, but not a valid pattern
    WriteFailed, // the new content could not be written (the old file is unchanged)
};

// Message key for a status of an import (empty for Ok).
const char* RecoilStatusMessage(RecoilStatus status);

// Message keys (skin/lang/*/recoil.xml). The first has one "%d", the gun's number as the page
// shows it (1-4); replace it by hand, never use the text as a format.
inline constexpr const char* kRecoilInvalidPatternText = "shoot_invalid_pattern_text";
inline constexpr const char* kRecoilWriteFailedText = "shoot_write_failed_text";

// ---- values ---------------------------------------------------------------------------------

// A number clamped to 0..limit.
int ClampRecoilValue(int64_t value, int limit);
// An edit's text: its leading decimal digits as a number clamped to 0..limit (a long run of
// digits gives the limit); no leading digit gives 0.
int ClampRecoilText(std::string_view text, int limit);

// ---- documents ------------------------------------------------------------------------------

// True when `document` is a valid pattern (see above); otherwise `why` (when given) says
// which element and member is wrong.
bool IsValidRecoilPattern(const Json::Value& document, std::string* why = nullptr);

// The bullet as shown: from elements 6b+2 and 6b+3; a missing element or member gives
// "up"/0. Values out of range show clamped.
RecoilBullet RecoilBulletAt(const Json::Value& document, int bullet);

// Sets the six elements of bullet `bullet` (0-29; anything else changes nothing and returns
// false) from `value`, clamped. A shorter list first grows with whole zero-distance bullets
// ("up", delay 0), never null elements. `document` becomes an object when it is not one.
bool SetRecoilBullet(Json::Value& document, int bullet, const RecoilBullet& value);

// A whole zero-distance bullet (the form used to fill a short list).
Json::Value RecoilBulletEvents(const RecoilBullet& value);

// ---- files ----------------------------------------------------------------------------------

// Reads a pattern file. Ok: `document` holds the JSON object and it is a valid pattern.
// NotPattern: `document` still holds what was parsed (the page can show it). Any other
// status leaves `document` null.
RecoilStatus ReadRecoilFile(const std::string& path, Json::Value& document);

// Writes the document atomically with every "Delay" written as a JSON integer.
bool WriteRecoilFile(const std::string& path, const Json::Value& document);

// Import: checks `from` (size first, then JSON, then pattern) and only when valid copies its
// bytes unchanged over `to`. On any failure `to` is left as it was.
RecoilStatus ImportRecoilFile(const std::string& from, const std::string& to);

// Export and reset: copies the bytes unchanged (atomically). False when `from` cannot be read
// (nothing written) or the write fails.
bool CopyRecoilFile(const std::string& from, const std::string& to);

// At bind: makes sure the user's file of `gun` can be read. A missing file, or one that is
// not JSON, is replaced by the factory copy; a file that is not JSON is first kept beside as
// "<name>.damaged-<time>". Without a readable factory copy the user's file stays as it is.
// True when the user file was replaced.
bool EnsureRecoilFile(const std::string& userFolder, const std::string& factoryFolder, int gun);

// ---- device ---------------------------------------------------------------------------------

// The 4-byte device form of each event of a valid pattern: delay low, delay high, type with
// bit 7 set unless "Action" is exactly "down", button. Values are clamped, never wrapped.
using RecoilDeviceEvents = std::vector<std::array<uint8_t, 4>>;
RecoilDeviceEvents RecoilDeviceEventsOf(const Json::Value& document);

// What the mouse's recoil upload sends: the four guns' device events, read from `folder`.
// Stops at the first gun whose file is not a valid pattern: then `badGun` is that gun (0-3),
// `status` why, and `guns` is empty, so nothing is sent.
struct RecoilUpload {
    RecoilStatus status = RecoilStatus::Ok;
    int badGun = -1;
    std::vector<RecoilDeviceEvents> guns;  // kRecoilGunCount blocks when Ok
    bool ok() const { return status == RecoilStatus::Ok; }
};
RecoilUpload ReadRecoilUpload(const std::string& folder);

// ---- the recoil page, as its owner sees it ---------------------------------------------------

// The page sits in a mouse page under this name; the control factory makes it by this class
// name. Its class lives in editors/ (CShootControlUI); the mouse device talks to it through
// IRecoilPageItem, found with dynamic_cast, so no lower layer needs the editor's header.
inline constexpr const char* kRecoilItemName = "ShootControlItem";
inline constexpr const char* kRecoilItemClass = "ShootControl";
// The layout of a mouse page the page is made in when the page file does not name it itself.
inline constexpr const char* kRecoilItemHost = "shoot_control_layout";

// Called once on the UI thread when the mouse write has ended: result 1 is success, anything
// else a failure; `message` is what to tell the user (a language key or plain text; empty:
// the page's own failure text, kRecoilWriteFailedText).
using RecoilWriteDone = std::function<void(int result, const std::string& message)>;
// Writes the four pattern files of the page's folder to the mouse (off the UI thread, e.g. as
// a job on the mouse's work queue) and then calls `done` on the UI thread. The page calls it
// after the shown bullet is saved to its file; its save button stays disabled until `done`.
// `done` may be called after the page is gone: it then does nothing.
using RecoilMouseWriter = std::function<void(RecoilWriteDone done)>;

// Placed in a device page, the page takes that device's folders, binds and shows gun 0,
// bullet 0 by itself when it joins the window; the owner then only needs SetMouseWriter.
class IRecoilPageItem {
public:
    virtual ~IRecoilPageItem() = default;
    // The mouse model's data folder and the default data folder (the factory copies).
    virtual void SetDataFolders(const std::string& userFolder, const std::string& defaultFolder) = 0;
    // Reads the four files; a missing or damaged one is repaired from the factory copy.
    virtual void Bind() = 0;
    virtual void SelectGun(int gun) = 0;       // 0-3
    virtual void SelectBullet(int bullet) = 0; // 0-29
    // How the save button reaches the mouse; without one the save tells a failure.
    virtual void SetMouseWriter(RecoilMouseWriter writer) = 0;
};

}  // namespace quorix
