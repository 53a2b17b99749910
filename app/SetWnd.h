#pragma once
// The settings window: the language choice and the update list (the firmware of the connected
// keyboard and mouse and the program's own version). Shown modally over the main window,
// which records its handle while it is open.
//
// Nothing is downloaded or started here: the firmware updater is a program of its own,
// reachable on the message bus under kFirmwareUpdaterTitle while it runs. Without it the
// list only shows versions; with it, chosen items wait for it and its status messages move
// them on.

#include "app/ShellWindowCommon.h"
#include "app/UpdateInfoListItemUI.h"
#include "ui/WindowImplBase.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorix {

class CListUI;
class CComboUI;

// The firmware updater's window title on the message bus.
inline constexpr const char* kFirmwareUpdaterTitle = "Quorix Firmware Updater";
// Private messages of the settings window.
inline constexpr unsigned kSetWndLanguageMsg = 0x0C11;  // both ways: wParam the language index
inline constexpr unsigned kSetWndBadgeOffMsg = 0x0C16;  // to the main window: update badge off
inline constexpr unsigned kSetWndRunCheckMsg = 0x0C1A;  // to itself: the check, once shown
inline constexpr int kSetWndWidth = 630;
inline constexpr int kSetWndHeight = 500;
// Where the window opens: right edge this far inside the main window's, top this far below.
inline constexpr int kSetWndRightInset = 30;
inline constexpr int kSetWndTopOffset = 60;

// One row of the update table: type 0 shows versionText, any other the number as "V%04x".
struct UpdateEntry {
    int type = 0;
    int flag = 0;
    int version = 0;
    std::string vendor, projectCode, name, typeName, versionText;
    unsigned productId = 0;  // the device's product (the keyboard's upgrade threshold)
};

// The four rows: mouse, keyboard, keyboard screen, the program ("AP").
const std::array<UpdateEntry, 4>& FirmwareUpdateTable();

// A connected device as the update list sees it: its kind, the version its command channel
// reports over USB (bcdDevice) and its product id.
struct ConnectedFirmware {
    int kind = 0;
    unsigned version = 0;
    unsigned productId = 0;
};

// The program's version number ("V0100" gives 100).
int ProgramVersionNumber();

// The table with the versions filled in, only rows with a version: the first mouse (kinds 2,
// 6) on the "MS" row, the first keyboard (1, 9) on the "KB" row, the program on "AP". The
// screen row, mouse pads and headsets have no version of their own.
std::vector<UpdateEntry> BuildUpdateEntries(const std::vector<ConnectedFirmware>& devices, int programVersion);

// Update status of the window.
namespace update_status {
constexpr int kChecking = 0;
constexpr int kHaveUpdate = 1;
constexpr int kNoEntries = 2;
constexpr int kUpdating = 3;
constexpr int kLatest = 4;
}  // namespace update_status

// What the main window hands over when it opens the window.
struct SetWndParams {
    WindowHandle mainWindow = kNoWindow;
    UiRect ownerRect;  // the main window's place on the screen
    int dpi = 96;
    int languageIndex = 0;
    std::string languageConfigPath;  // Language.config
    std::string updateTimePath;      // updatetime.config
    std::string updateDataFolder;    // ends with '/'
    std::string fontFace;            // the language's UI face; empty: the description's
    std::vector<UpdateEntry> entries;
    // Whether the firmware updater is running (asked when the check runs and on "update_OK_btn").
    std::function<bool()> updaterPresent;
};

class CSetWnd : public WindowImplBase {
public:
    explicit CSetWnd(SetWndParams params);

    std::string GetSkinFile() override { return "setwnd.xml"; }
    std::string GetWindowClassName() const override { return "SetWnd"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;

    int Dpi() const { return dpi_; }
    int LanguageIndex() const { return languageIndex_; }
    int UpdateStatus() const { return status_; }
    const std::string& LastUpdateDate() const { return lastUpdateDate_; }
    bool UpdaterPresent() const { return updaterPresent_; }
    std::vector<CUpdateInfoListItemUI*> Items() const;
    // The item the updater works on: the first in states 3–6, in list order; null when none.
    CUpdateInfoListItemUI* CurrentItem() const;

    // The check: the list from the entries, then the status (on the UI thread).
    void RunUpdateCheck();
    void SetUpdateStatus(int status);
    // The updater's status (wParam 1 done, 2 and 3 failed, 4 percent in lParam).
    void OnUpdaterStatus(WParam wParam, LParam lParam);

private:
    void FillLanguageCombo();
    void ShowStatusText();
    void OnUpdateOk();
    void OnOptionChanged();
    bool CloseRefused() const;
    void SetUpdateButton(bool enabled, bool visible);

    SetWndParams params_;
    int dpi_ = 96;
    int languageIndex_ = 0;
    int status_ = -1;
    bool updaterPresent_ = false;
    bool checked_ = false;
    bool closingByButton_ = false;
    std::string lastUpdateDate_;
};

// The window's place at the main window's right edge: the right edge kSetWndRightInset and the
// top kSetWndTopOffset scaled pixels inside the owner's.
UiRect SetWndPlaceAtEdge(const UiRect& owner, int width, int height, int scalePercent);

// Opens the settings window modally over params.mainWindow unless the one recorded in
// openWindow is still open; openWindow holds it while it is shown. centred: in the middle of
// the main window, else at its right edge. Returns the close code, or -1 when nothing opened.
int ShowSetWindow(SetWndParams params, bool centred, WindowHandle& openWindow);

}  // namespace quorix
