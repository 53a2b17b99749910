/*
 * Checks the registered-message table against itself and against fixed expectations. Each name
 * registers to its own id in the 0xC000–0xFFFF range, and that id maps back to the same name.
 * Unknown names and ids give 0 or empty text. A few constants keep their agreed names, and the
 * main window's admit list and bus accept list are compared as exact sets.
 */
#include "app/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <set>

using namespace quorix;

TEST(RegisteredMessages, EveryNameHasItsOwnIdInTheRegisteredRange) {
    // A set drops duplicates, so its size equals the number of names only when every name got a
    // different id.
    std::set<uint32_t> ids;
    for (std::string_view name : kRegisteredMessageNames) {
        uint32_t id = RegisterWindowMessage(name);
        EXPECT_TRUE(IsRegisteredMessageId(id)) << name;
        EXPECT_EQ(RegisteredMessageName(id), name);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), kRegisteredMessageNames.size());
    // A name outside the table is not registered on demand and gives 0.
    EXPECT_EQ(RegisterWindowMessage("not registered"), 0u);
    // An id below 0xC000 and the top id of the range, which no name holds, both give empty text.
    EXPECT_EQ(RegisteredMessageName(0x0C11), "");
    EXPECT_EQ(RegisteredMessageName(0xFFFF), "");
}

TEST(RegisteredMessages, NamesAreTheAgreedOnes) {
    EXPECT_EQ(RegisteredMessageName(UWM_INSTANCE_MSG), "Quorix Q100-RGB-PRO");
    EXPECT_EQ(RegisteredMessageName(UWM_WORKTOOL_QUERY_MSG), "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}");
    EXPECT_EQ(RegisteredMessageName(UWM_LIGHT_CONTROL_REQUEST_MSG), "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
    EXPECT_EQ(RegisteredMessageName(Game_Death), "Game_Death");
    // Checked at compile time: UWM_INSTANCE_MSG is at least 0xC000 and Game_Death at most 0xFFFF.
    static_assert(UWM_INSTANCE_MSG >= 0xC000 && Game_Death <= 0xFFFF);
}

TEST(RegisteredMessages, AdmitListIsExactlyTheFilterList) {
    const std::set<std::string> expected = {
        "Quorix Q100-RGB-PRO",
        "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}",
        "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}",
        "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}",
        "WM_HOOK_KEY_SINGLEKEY_MSG", "WM_HOOK_KEY_HITKEY_MSG", "WM_HOOK_KEY_KBMACRO_MSG",
        "WM_HOOK_KEY_KBMACROPREVIOUS_MSG", "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_KBMACROSINGLE_MSG",
        "WM_HOOK_KEY_MSMACRO_MSG", "WM_HOOK_KEY_MSMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG",
        "WM_HOOK_KEY_MSMACROSINGLE_MSG", "WM_HOOK_MOU_SINGLEKEY_MSG", "WM_HOOK_MOU_HITKEY_MSG",
        "WM_HOOK_MOU_KBMACRO_MSG", "WM_HOOK_MOU_MSMACRO_MSG",
        "UWM_MOUSELBUTTONDOWN_USER_MSG", "UWM_MOUSELBUTTONUP_USER_MSG", "UWM_MOUSERBUTTONDOWN_USER_MSG",
        "UWM_MOUSERBUTTONUP_USER_MSG", "UWM_MOUSEMOVE_USER_MSG",
    };
    // The admit list must match the set exactly, with nothing missing and nothing extra, and it
    // must refuse copy data.
    const BusAdmitList admit = MainWindowAdmitList();
    EXPECT_EQ(admit.names, expected);
    EXPECT_FALSE(admit.copyData);

    // The bus also takes the outside requests the window handles, and nothing else.
    std::set<std::string> accepted = expected;
    // The accept list is the admit list plus exactly the light-control request and the four game
    // messages.
    accepted.insert({"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", "Game_Start", "Game_End", "Game_Kill", "Game_Death"});
    EXPECT_EQ(MainWindowBusAcceptList().names, accepted);
}
