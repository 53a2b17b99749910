// What deleting a macro does to a key list, and the long-macro notice of a save.

#include <gtest/gtest.h>

#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

KeyListEntry Entry(uint16_t position, uint32_t current, uint32_t defaults) {
    return {KeyAssignment::FromPacked(position, current), KeyAssignment::FromPacked(position, defaults)};
}

TEST(MacroDeleteRemap, KeysOfTheDeletedMacroGetTheirDefaultLaterOnesMoveDown) {
    struct Case {
        uint32_t current;
        uint32_t after;  // deleting macro 2
    } cases[] = {
        {0x700200, 0x10F004},  // plays macro 2: default back
        {0x710203, 0x10F004},  // repeats macro 2: default back
        {0x700300, 0x700200},  // macro 3 moves down
        {0x71FF01, 0x71FE01},  // the last index moves down too
        {0x700100, 0x700100},  // an earlier macro stays
        {0x700000, 0x700000},
        {0x020300, 0x020300},  // not a macro: value1 3 is no macro index
        {0x10F004, 0x10F004},
    };
    std::vector<KeyListEntry> keys;
    for (size_t i = 0; i < std::size(cases); ++i) keys.push_back(Entry(uint16_t(i), cases[i].current, 0x10F004));
    EXPECT_TRUE(KeysUseMacro(keys, 2));
    EXPECT_TRUE(RemapKeysForDeletedMacro(keys, 2));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].current.Packed(), cases[i].after);
        EXPECT_EQ(keys[i].current.key, i);  // the position stays
        EXPECT_EQ(keys[i].defaults.Packed(), 0x10F004u);
    }
}

TEST(MacroDeleteRemap, NothingToChangeReportsNoChange) {
    std::vector<KeyListEntry> keys = {Entry(0, 0x700000, 0x10F004), Entry(1, 0x10F005, 0x10F005)};
    EXPECT_FALSE(KeysUseMacro(keys, 1));
    EXPECT_FALSE(RemapKeysForDeletedMacro(keys, 1));
    EXPECT_EQ(keys[0].current.Packed(), 0x700000u);
    std::vector<KeyListEntry> none;
    EXPECT_FALSE(RemapKeysForDeletedMacro(none, 0));
}

TEST(MacroDeleteRemap, ALongMacroIsSavedAndReported) {
    test::TestFolder dir;
    CMacroLibrary library(dir.Path());
    ASSERT_EQ(library.Add(), MacroStatus::Ok);
    for (int count : {249, 250, 300}) {
        SCOPED_TRACE(count);
        const std::vector<MacroEvent> events(size_t(count), MacroEvent{kMacroKey, true, 4, 10});
        const MacroStatus status = library.Save(0, "long", events);
        EXPECT_EQ(status, count > 249 ? MacroStatus::SavedLong : MacroStatus::Ok);
        EXPECT_EQ(library.Load(0).size(), size_t(count));  // written either way
    }
    EXPECT_STREQ(MacroStatusMessage(MacroStatus::SavedLong), "message_text_17");
    EXPECT_STREQ(MacroStatusMessage(MacroStatus::Cancelled), "");
}

}  // namespace
}  // namespace quorix
