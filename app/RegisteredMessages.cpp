/*
 * Turns lists of registered identifiers into bus admit lists made of their names, so the bus
 * matches on the same strings that peers use.
 */
#include "app/RegisteredMessages.h"

namespace quorix {

namespace {

BusAdmitList NamesOf(std::initializer_list<uint32_t> ids) {
    BusAdmitList list;
    for (uint32_t id : ids) list.names.emplace(RegisteredMessageName(id));
    return list;
}

}  // namespace

BusAdmitList MainWindowAdmitList() {
    return NamesOf({
        UWM_INSTANCE_MSG, UWM_UPDATE_STATUS_MSG, UWM_LIGHT_CONTROL_STATE_MSG, UWM_WORKTOOL_QUERY_MSG,
        WM_HOOK_KEY_SINGLEKEY_MSG, WM_HOOK_KEY_HITKEY_MSG, WM_HOOK_KEY_KBMACRO_MSG,
        WM_HOOK_KEY_KBMACROPREVIOUS_MSG, WM_HOOK_KEY_KBMACROLATER_MSG, WM_HOOK_KEY_KBMACROSINGLE_MSG,
        WM_HOOK_KEY_MSMACRO_MSG, WM_HOOK_KEY_MSMACROPREVIOUS_MSG, WM_HOOK_KEY_MSMACROLATER_MSG,
        WM_HOOK_KEY_MSMACROSINGLE_MSG, WM_HOOK_MOU_SINGLEKEY_MSG, WM_HOOK_MOU_HITKEY_MSG,
        WM_HOOK_MOU_KBMACRO_MSG, WM_HOOK_MOU_MSMACRO_MSG,
        UWM_MOUSELBUTTONDOWN_USER_MSG, UWM_MOUSELBUTTONUP_USER_MSG, UWM_MOUSERBUTTONDOWN_USER_MSG,
        UWM_MOUSERBUTTONUP_USER_MSG, UWM_MOUSEMOVE_USER_MSG,
    });
}

BusAdmitList MainWindowBusAcceptList() {
    BusAdmitList list = MainWindowAdmitList();
    // The accept list holds everything in the admit list, plus the light-control request and the
    // four game messages.
    for (uint32_t id : {UWM_LIGHT_CONTROL_REQUEST_MSG, Game_Start, Game_End, Game_Kill, Game_Death})
        list.names.emplace(RegisteredMessageName(id));
    list.copyDataIds = {2};  // outside band values for the music lighting
    return list;
}

}  // namespace quorix
