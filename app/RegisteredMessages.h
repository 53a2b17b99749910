#pragma once
// Registered window messages. Between processes they travel by name on the message bus;
// inside the process each name has a fixed identifier in 0xC000-0xFFFF from this table, so
// the identifiers exist before any code runs and never change.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/AppName.h"
#include "platform/MessageBus.h"

namespace quorix {

inline constexpr std::array<std::string_view, 28> kRegisteredMessageNames = {
    kApplicationName,
    "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}",
    "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}",
    "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}",
    "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}",
    "WM_HOOK_KEY_SINGLEKEY_MSG",
    "WM_HOOK_KEY_HITKEY_MSG",
    "WM_HOOK_KEY_KBMACRO_MSG",
    "WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_KBMACROLATER_MSG",
    "WM_HOOK_KEY_KBMACROSINGLE_MSG",
    "WM_HOOK_KEY_MSMACRO_MSG",
    "WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_MSMACROLATER_MSG",
    "WM_HOOK_KEY_MSMACROSINGLE_MSG",
    "WM_HOOK_MOU_SINGLEKEY_MSG",
    "WM_HOOK_MOU_HITKEY_MSG",
    "WM_HOOK_MOU_KBMACRO_MSG",
    "WM_HOOK_MOU_MSMACRO_MSG",
    "UWM_MOUSELBUTTONDOWN_USER_MSG",
    "UWM_MOUSELBUTTONUP_USER_MSG",
    "UWM_MOUSERBUTTONDOWN_USER_MSG",
    "UWM_MOUSERBUTTONUP_USER_MSG",
    "UWM_MOUSEMOVE_USER_MSG",
    "Game_Start",
    "Game_End",
    "Game_Kill",
    "Game_Death",
};

inline constexpr uint32_t kRegisteredMessageFirst = 0xC000;

// The identifier of a registered name; 0 for a name that is not registered.
constexpr uint32_t RegisterWindowMessage(std::string_view name) {
    for (size_t i = 0; i < kRegisteredMessageNames.size(); ++i)
        if (kRegisteredMessageNames[i] == name) return kRegisteredMessageFirst + static_cast<uint32_t>(i);
    return 0;
}

// The name of a registered identifier; empty when it is not one.
constexpr std::string_view RegisteredMessageName(uint32_t id) {
    if (id < kRegisteredMessageFirst || id - kRegisteredMessageFirst >= kRegisteredMessageNames.size()) return {};
    return kRegisteredMessageNames[id - kRegisteredMessageFirst];
}

constexpr bool IsRegisteredMessageId(uint32_t id) { return id >= 0xC000 && id <= 0xFFFF; }

inline constexpr uint32_t UWM_INSTANCE_MSG = RegisterWindowMessage(kApplicationName);
inline constexpr uint32_t UWM_UPDATE_STATUS_MSG = RegisterWindowMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
inline constexpr uint32_t UWM_LIGHT_CONTROL_STATE_MSG = RegisterWindowMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
inline constexpr uint32_t UWM_LIGHT_CONTROL_REQUEST_MSG = RegisterWindowMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
inline constexpr uint32_t UWM_WORKTOOL_QUERY_MSG = RegisterWindowMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF18}");
inline constexpr uint32_t WM_HOOK_KEY_SINGLEKEY_MSG = RegisterWindowMessage("WM_HOOK_KEY_SINGLEKEY_MSG");
inline constexpr uint32_t WM_HOOK_KEY_HITKEY_MSG = RegisterWindowMessage("WM_HOOK_KEY_HITKEY_MSG");
inline constexpr uint32_t WM_HOOK_KEY_KBMACRO_MSG = RegisterWindowMessage("WM_HOOK_KEY_KBMACRO_MSG");
inline constexpr uint32_t WM_HOOK_KEY_KBMACROPREVIOUS_MSG = RegisterWindowMessage("WM_HOOK_KEY_KBMACROPREVIOUS_MSG");
inline constexpr uint32_t WM_HOOK_KEY_KBMACROLATER_MSG = RegisterWindowMessage("WM_HOOK_KEY_KBMACROLATER_MSG");
inline constexpr uint32_t WM_HOOK_KEY_KBMACROSINGLE_MSG = RegisterWindowMessage("WM_HOOK_KEY_KBMACROSINGLE_MSG");
inline constexpr uint32_t WM_HOOK_KEY_MSMACRO_MSG = RegisterWindowMessage("WM_HOOK_KEY_MSMACRO_MSG");
inline constexpr uint32_t WM_HOOK_KEY_MSMACROPREVIOUS_MSG = RegisterWindowMessage("WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
inline constexpr uint32_t WM_HOOK_KEY_MSMACROLATER_MSG = RegisterWindowMessage("WM_HOOK_KEY_MSMACROLATER_MSG");
inline constexpr uint32_t WM_HOOK_KEY_MSMACROSINGLE_MSG = RegisterWindowMessage("WM_HOOK_KEY_MSMACROSINGLE_MSG");
inline constexpr uint32_t WM_HOOK_MOU_SINGLEKEY_MSG = RegisterWindowMessage("WM_HOOK_MOU_SINGLEKEY_MSG");
inline constexpr uint32_t WM_HOOK_MOU_HITKEY_MSG = RegisterWindowMessage("WM_HOOK_MOU_HITKEY_MSG");
inline constexpr uint32_t WM_HOOK_MOU_KBMACRO_MSG = RegisterWindowMessage("WM_HOOK_MOU_KBMACRO_MSG");
inline constexpr uint32_t WM_HOOK_MOU_MSMACRO_MSG = RegisterWindowMessage("WM_HOOK_MOU_MSMACRO_MSG");
inline constexpr uint32_t UWM_MOUSELBUTTONDOWN_USER_MSG = RegisterWindowMessage("UWM_MOUSELBUTTONDOWN_USER_MSG");
inline constexpr uint32_t UWM_MOUSELBUTTONUP_USER_MSG = RegisterWindowMessage("UWM_MOUSELBUTTONUP_USER_MSG");
inline constexpr uint32_t UWM_MOUSERBUTTONDOWN_USER_MSG = RegisterWindowMessage("UWM_MOUSERBUTTONDOWN_USER_MSG");
inline constexpr uint32_t UWM_MOUSERBUTTONUP_USER_MSG = RegisterWindowMessage("UWM_MOUSERBUTTONUP_USER_MSG");
inline constexpr uint32_t UWM_MOUSEMOVE_USER_MSG = RegisterWindowMessage("UWM_MOUSEMOVE_USER_MSG");
inline constexpr uint32_t Game_Start = RegisterWindowMessage("Game_Start");
inline constexpr uint32_t Game_End = RegisterWindowMessage("Game_End");
inline constexpr uint32_t Game_Kill = RegisterWindowMessage("Game_Kill");
inline constexpr uint32_t Game_Death = RegisterWindowMessage("Game_Death");

// The registered name for an identifier's symbol ("UWM_LIGHT_CONTROL_REQUEST_MSG") or for a
// registered name itself; empty when neither.
constexpr std::string_view RegisteredNameForSymbol(std::string_view symbol) {
    constexpr std::pair<std::string_view, uint32_t> kSymbols[] = {
        {"UWM_INSTANCE_MSG", UWM_INSTANCE_MSG},
        {"UWM_UPDATE_STATUS_MSG", UWM_UPDATE_STATUS_MSG},
        {"UWM_LIGHT_CONTROL_STATE_MSG", UWM_LIGHT_CONTROL_STATE_MSG},
        {"UWM_LIGHT_CONTROL_REQUEST_MSG", UWM_LIGHT_CONTROL_REQUEST_MSG},
        {"UWM_WORKTOOL_QUERY_MSG", UWM_WORKTOOL_QUERY_MSG},
    };
    for (const auto& [name, id] : kSymbols)
        if (name == symbol) return RegisteredMessageName(id);
    return RegisterWindowMessage(symbol) != 0 ? symbol : std::string_view();
}

// Messages the main window admits from other programs, whatever it does with them: the
// instance, updater, light-state and WorkTool messages, every hook message and the five
// mouse messages.
BusAdmitList MainWindowAdmitList();

// What the main window takes from the bus: its admit list plus the outside requests it
// handles itself (light control request, the game messages). Every peer on the bus runs
// under the user's own uid, the same trust the window system gives same-level programs.
BusAdmitList MainWindowBusAcceptList();

}  // namespace quorix
