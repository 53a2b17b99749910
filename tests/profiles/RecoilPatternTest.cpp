// The recoil pattern files: the six-event form of a bullet, clamping, the validity rule that
// guards imports and the mouse upload, the bind-time repair, and the device bytes.

#include "profiles/RecoilPattern.h"

#include "profiles/JsonFile.h"
#include "tests/profiles/TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix {
namespace {

using test::TestFolder;

// Folder of the shipped default data; these tests read the factory gun files from it and compare
// user files against them.
const std::string kFactory = std::string(QUORIX_SOURCE_DIR) + "/DefaultData";

// A parse failure is recorded as a test failure that shows the text, but the value is still
// returned, so the test goes on and fails again at its next check.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(ParseJsonText(text, v)) << text;
    return v;
}

// Renders one event as "Type Action Button Delay", so
// {"Type":1,"Action":"down","Button":1,"Delay":10} becomes "1 down 1 10" and a whole bullet
// compares as six short strings.
std::string ElementText(const Json::Value& e) {
    return std::to_string(JsonInt(e["Type"])) + " " + JsonString(e["Action"]) + " " +
           std::to_string(JsonInt(e["Button"])) + " " + std::to_string(JsonInt(e["Delay"]));
}

TEST(RecoilPatternTest, BulletIsStoredAsSixEventsAndReadBack) {
    Json::Value doc = Parse(R"({"ShootName":"AK","Version":3,"Events":[]})");
    const RecoilBullet bullet{true, 3, true, 12, 90};
    ASSERT_TRUE(SetRecoilBullet(doc, 0, bullet));
    // Bullet 0 takes events 0–5: a Type 1 down/up pair, a Type 4 event with the first flag as its
    // Action and 3 as its Button, a Type 5 event carrying the second flag, 12 and the delay 90,
    // then zero Type 4 and Type 5 events; both flags are true here, so both read "down".
    const std::vector<std::string> expected = {"1 down 1 10", "1 up 1 0", "4 down 3 5",
                                               "5 down 12 90", "4 down 0 0", "5 down 0 0"};
    ASSERT_EQ(doc["Events"].size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ElementText(doc["Events"][i]), expected[size_t(i)]) << i;
    // A saved delay is an integer, even though pattern files may hold delays as text.
    EXPECT_TRUE(doc["Events"][3]["Delay"].isInt());
    EXPECT_EQ(RecoilBulletAt(doc, 0), bullet);
    EXPECT_EQ(doc["ShootName"].asString(), "AK");  // other members kept
    // Index 30 is refused: 30 bullets of six events make the 180 events each gun holds on upload,
    // so valid indices run 0 to 29; a negative index is refused as well.
    EXPECT_FALSE(SetRecoilBullet(doc, 30, bullet));
    EXPECT_FALSE(SetRecoilBullet(doc, -1, bullet));
}

TEST(RecoilPatternTest, SavingPastTheEndFillsWholeZeroBullets) {
    Json::Value doc = Parse(R"({"Events":[{"Type":1,"Action":"down","Button":1,"Delay":10}]})");
    // Saving bullet 3 into a one-event list pads it to (3 + 1) × 6 = 24 events; the existing event
    // stays as event 0 and bullets 0–2 are completed with zero events, so every bullet is whole
    // and the list still passes the validity rule.
    ASSERT_TRUE(SetRecoilBullet(doc, 3, RecoilBullet{false, 7, false, 20, 70}));
    ASSERT_EQ(doc["Events"].size(), 24u);
    std::string why;
    EXPECT_TRUE(IsValidRecoilPattern(doc, &why)) << why;
    for (int b = 1; b < 3; ++b) EXPECT_EQ(RecoilBulletAt(doc, b), RecoilBullet{}) << b;
    // The padded Type 5 event says "up" with zero button and delay, which reads back as a false
    // flag.
    EXPECT_EQ(ElementText(doc["Events"][3]), "5 up 0 0");  // filled element of bullet 0
    EXPECT_EQ(RecoilBulletAt(doc, 3), (RecoilBullet{false, 7, false, 20, 70}));
}

TEST(RecoilPatternTest, ValuesAreClampedNeverWrapped) {
    struct Case {
        const char* text;
        int distance;
        int delay;
    };
    // Text is read as a leading decimal number, so "12abc" gives 12, an empty or negative text
    // gives 0, leading zeros are allowed, and anything past the limit sticks at 255 or 65535
    // instead of wrapping (300 as a byte would become 44).
    const Case cases[] = {
        {"300", 255, 300},          {"70000", 255, 65535}, {"99999999999", 255, 65535},
        {"12abc", 12, 12},          {"", 0, 0},            {"-5", 0, 0},
        {"0000000000000042", 42, 42}, {"255", 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampRecoilText(c.text, kRecoilMaxDistance), c.distance) << c.text;
        EXPECT_EQ(ClampRecoilText(c.text, kRecoilMaxDelay), c.delay) << c.text;
    }
    Json::Value doc;
    // Numeric values clamp the same way: 300 and 1000 to 255, the delay 70000 to 65535.
    SetRecoilBullet(doc, 0, RecoilBullet{false, 300, false, 1000, 70000});
    EXPECT_EQ(RecoilBulletAt(doc, 0), (RecoilBullet{false, 255, false, 255, 65535}));
    // In the device bytes, byte 3 of event 2 holds the first distance and bytes 0–1 of event 3 the
    // delay, low byte first, so 65535 gives 0xFF, 0xFF.
    const RecoilDeviceEvents bytes = RecoilDeviceEventsOf(doc);
    EXPECT_EQ(bytes[2][3], 255);
    EXPECT_EQ(bytes[3][0], 0xFF);
    EXPECT_EQ(bytes[3][1], 0xFF);
}

TEST(RecoilPatternTest, OnlyExactlyDownCountsAsDownForPageAndDevice) {
    Json::Value doc;
    SetRecoilBullet(doc, 0, RecoilBullet{true, 1, true, 2, 3});
    // Only the exact text "down" counts; "Down" reads as a false first flag both on the page and
    // in the bytes for the mouse, so the two agree.
    doc["Events"][2]["Action"] = "Down";
    doc["Events"][3]["Delay"] = "40";  // decimal text still reads
    const RecoilBullet shown = RecoilBulletAt(doc, 0);
    EXPECT_FALSE(shown.left);
    EXPECT_TRUE(shown.up);
    EXPECT_EQ(shown.delay, 40);
    const RecoilDeviceEvents bytes = RecoilDeviceEventsOf(doc);
    EXPECT_EQ(bytes[2][2], 0x84);  // moves right on the mouse, as shown
    // The untouched Type 5 event still says "down" and gives 0x05 in byte 2, while the changed
    // Type 4 event gives 0x84.
    EXPECT_EQ(bytes[3][2], 0x05);
    // The text delay "40" reaches the device as the low byte 40.
    EXPECT_EQ(bytes[3][0], 40);
}

TEST(RecoilPatternTest, WriteStoresDelayAsIntegerAndKeepsOtherMembers) {
    TestFolder dir;
    // The first event's delay is text here, to check that writing turns it into an integer while
    // unknown members such as Extra survive the round trip.
    Json::Value doc = Parse(R"({"ShootName":"x","Extra":[1,2],"Events":[{"Type":1,"Action":"down","Button":1,"Delay":"10"}]})");
    ASSERT_TRUE(WriteRecoilFile(dir / "p.Shoot", doc));
    Json::Value back;
    ASSERT_EQ(ReadRecoilFile(dir / "p.Shoot", back), RecoilStatus::Ok);
    EXPECT_TRUE(back["Events"][0]["Delay"].isInt());
    EXPECT_EQ(back["Events"][0]["Delay"].asInt(), 10);
    EXPECT_EQ(back["ShootName"], doc["ShootName"]);
    EXPECT_EQ(back["Extra"], doc["Extra"]);
}

TEST(RecoilPatternTest, BadImportsAreRefusedAndLeaveTheGunFileAlone) {
    TestFolder dir;
    const std::string target = dir / RecoilFileName(0);
    // Every case first puts the factory file for gun 0 in the target, so any byte a refused import
    // changed would show as a difference.
    const std::string original = test::ReadText(RecoilFilePath(kFactory, 0));
    const std::string element = R"({"Type":1,"Action":"down","Button":1,"Delay":10})";
    std::string many = R"({"Events":[)";
    // 181 comma-separated copies of one valid element, one more than the 180 events a gun holds.
    for (int i = 0; i < 181; ++i) many += (i ? "," : "") + element;
    many += "]}";
    struct Case {
        const char* name;
        std::string text;
        RecoilStatus status;
    };
    // Each case breaks one rule: file size, JSON syntax, a missing Events array, event count, a
    // Button above 255, an Action spelled "Down", a non-numeric or too large Delay, a Type of 128,
    // or a null element.
    const std::vector<Case> cases = {
        {"too large", std::string(kRecoilMaxFileBytes + 1, ' '), RecoilStatus::TooLarge},
        {"not JSON", "this is a text file\n", RecoilStatus::NotJson},
        {"no Events", R"({"ShootName":"x"})", RecoilStatus::NotPattern},
        {"181 events", many, RecoilStatus::NotPattern},
        {"Button 300", R"({"Events":[{"Type":4,"Action":"up","Button":300,"Delay":5}]})", RecoilStatus::NotPattern},
        {"Action Down", R"({"Events":[{"Type":4,"Action":"Down","Button":3,"Delay":5}]})", RecoilStatus::NotPattern},
        {"Delay x", R"({"Events":[{"Type":5,"Action":"up","Button":3,"Delay":"x"}]})", RecoilStatus::NotPattern},
        {"Type 128", R"({"Events":[{"Type":128,"Action":"up","Button":3,"Delay":5}]})", RecoilStatus::NotPattern},
        {"Delay 65536", R"({"Events":[{"Type":5,"Action":"up","Button":3,"Delay":65536}]})", RecoilStatus::NotPattern},
        {"null element", R"({"Events":[null]})", RecoilStatus::NotPattern},
    };
    for (const Case& c : cases) {
        test::WriteText(target, original);
        test::WriteText(dir / "in.shoot", c.text);
        EXPECT_EQ(ImportRecoilFile(dir / "in.shoot", target), c.status) << c.name;
        // Each refusal status comes with a message that can be shown.
        EXPECT_NE(std::string(RecoilStatusMessage(c.status)), "") << c.name;
        EXPECT_EQ(test::ReadText(target), original) << c.name;
    }
    // A valid file is copied byte for byte, text delays and all.
    const std::string valid = "{ \"Version\": 1,\n \"Events\": [{\"Type\":5,\"Action\":\"up\",\"Button\":3,\"Delay\":\"7\"}] }";
    test::WriteText(dir / "in.shoot", valid);
    EXPECT_EQ(ImportRecoilFile(dir / "in.shoot", target), RecoilStatus::Ok);
    EXPECT_EQ(test::ReadText(target), valid);
}

TEST(RecoilPatternTest, BindSeedsMissingFilesAndSetsADamagedOneAside) {
    TestFolder dir;
    // EnsureRecoilFile returns true when it wrote the gun file, here seeding each missing one from
    // its factory copy.
    for (int g = 0; g < kRecoilGunCount; ++g) EXPECT_TRUE(EnsureRecoilFile(dir.Path(), kFactory, g)) << g;
    for (int g = 0; g < kRecoilGunCount; ++g)
        EXPECT_EQ(test::ReadText(dir / RecoilFileName(g)), test::ReadText(RecoilFilePath(kFactory, g))) << g;
    EXPECT_FALSE(EnsureRecoilFile(dir.Path(), kFactory, 1));  // a good file stays

    test::WriteText(dir / RecoilFileName(2), "{ broken");
    // A damaged file is moved aside under its own name plus ".damaged-" and a suffix, then
    // replaced by the factory copy; exactly one such file appears.
    EXPECT_TRUE(EnsureRecoilFile(dir.Path(), kFactory, 2));
    EXPECT_EQ(test::ReadText(dir / RecoilFileName(2)), test::ReadText(RecoilFilePath(kFactory, 2)));
    EXPECT_EQ(test::CountFilesStartingWith(dir.Path(), RecoilFileName(2) + ".damaged-"), 1);

    // Without a factory copy the user's file stays as it is.
    TestFolder empty;
    test::WriteText(dir / RecoilFileName(3), "{ broken");
    // With no factory copy it returns false and makes no set-aside file.
    EXPECT_FALSE(EnsureRecoilFile(dir.Path(), empty.Path(), 3));
    EXPECT_EQ(test::ReadText(dir / RecoilFileName(3)), "{ broken");
    EXPECT_EQ(test::CountFilesStartingWith(dir.Path(), RecoilFileName(3) + ".damaged-"), 0);
}

TEST(RecoilPatternTest, UploadReadsFourValidPatternsOrNamesTheBadGun) {
    // ReadRecoilUpload turns each of the kRecoilGunCount gun files in a folder into 180 device
    // events; the shipped data gives 4 guns.
    RecoilUpload shipped = ReadRecoilUpload(kFactory);
    ASSERT_TRUE(shipped.ok());
    ASSERT_EQ(shipped.guns.size(), 4u);
    for (int g = 0; g < kRecoilGunCount; ++g) {
        Json::Value doc = ReadJsonValue(RecoilFilePath(kFactory, g));
        ASSERT_EQ(shipped.guns[size_t(g)].size(), 180u) << g;
        for (int b = 0; b < kRecoilBulletCount; ++b) {
            const RecoilBullet bullet = RecoilBulletAt(doc, b);
            // Event b × 6 + 3 is the Type 5 event of bullet b, so bullet 2 sits at event 15: byte
            // 3 is its second distance and bytes 0–1 its delay, low byte first.
            const auto& v = shipped.guns[size_t(g)][size_t(b * 6 + 3)];
            EXPECT_EQ(v[3], bullet.y);
            EXPECT_EQ(v[0] | v[1] << 8, bullet.delay);
        }
    }

    TestFolder dir;
    // Copies of the factory files, so one can be damaged without touching the shipped data.
    for (int g = 0; g < kRecoilGunCount; ++g) ASSERT_TRUE(CopyRecoilFile(RecoilFilePath(kFactory, g), dir / RecoilFileName(g)));
    Json::Value doc = ReadJsonValue(dir / RecoilFileName(2));
    // Event 7 is event 1 of bullet 1 (7 = 1 × 6 + 1); "Down" there breaks the validity rule.
    doc["Events"][7]["Action"] = "Down";
    ASSERT_TRUE(WriteJsonFile(dir / RecoilFileName(2), doc));
    RecoilUpload bad = ReadRecoilUpload(dir.Path());
    // One bad gun refuses the whole upload: the status and gun number say which file, and no
    // events are returned for any gun.
    EXPECT_EQ(bad.status, RecoilStatus::NotPattern);
    EXPECT_EQ(bad.badGun, 2);
    EXPECT_TRUE(bad.guns.empty());
}

}  // namespace
}  // namespace quorix
