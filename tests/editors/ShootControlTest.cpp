// The recoil page built from its skin over a data folder seeded by its bind: what the user
// does lands in the gun and bullet it was done on, values are clamped, imports are checked,
// and the save button hands the four files to the mouse through the owner's writer.

#include "EditorTestSupport.h"
#include "devices/DeviceKeyTable.h"
#include "editors/recoil/ShootControlUI.h"
#include "profiles/JsonFile.h"
#include "profiles/RecoilPattern.h"
#include "ui/Controls.h"
#include "link/DeviceLink.h"
#include "sim/SimEventArea.h"
#include "tests/devices/MouseTestUtil.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorix {

// gtest finds this overload by argument-dependent lookup and uses it to print a RecoilBullet in
// failed EXPECT_EQ messages. It prints the fields in the same order the tests use to
// brace-initialise a bullet: left, x, up, y, delay.
void PrintTo(const RecoilBullet& b, std::ostream* os) {
    *os << (b.left ? "left " : "right ") << b.x << (b.up ? " up " : " down ") << b.y << " delay " << b.delay;
}

namespace {

// The shipped data folder in the source tree. The tests only read from it: it seeds the temporary
// folder and gives the values an untouched bullet must still hold.
const std::string kFactory = std::string(QUORIX_SOURCE_DIR) + "/DefaultData/";

// Reads the whole file as raw bytes, so two files can be compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives 0 when stat fails. The tests take an unchanged inode to mean the file was not rewritten.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets its own temporary data folder and a page built from the real skin with the
// English recoil texts. Message boxes are captured in messages rather than shown.
class ShootControlTest : public ::testing::Test {
public:
    // EnsureUi comes first because building from the skin needs the toolkit. The resource manager
    // is reset and pointed at the skin before the language file is loaded.
    void SetUp() override {
        editortest::EnsureUi();
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/recoil.xml"));
        // mkdtemp needs a trailing XXXXXX and rewrites those characters in place, which is why the
        // writable std::string buffer is passed.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-recoil-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The trailing slash gives the user folder the same form as kFactory before both are
        // handed to the page.
        folder = pattern + "/";
        MakePage();
    }
    // The page goes before its folder is removed. The error_code overload keeps remove_all from
    // throwing if the folder is already gone.
    void TearDown() override {
        page.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        CResourceManager::GetInstance().Reset();
    }
    // The set-up of the mouse page: folders, bind, gun 0, bullet 0.
    void MakePage() {
        // Replacing page destroys any earlier page first, so MakePage can be called again inside a
        // test to start from the files on disk.
        page = std::make_unique<CShootControlUI>();
        ASSERT_TRUE(page->BuildFromSkin());
        // Every message the page would show is appended here. Tests count entries, so one that
        // should be silent must leave the vector unchanged.
        page->SetMessageBox([this](WindowHandle, const std::string& text) { messages.push_back(text); });
        // Bind needs both folders. Per the first test, it copies the factory files into a fresh
        // user folder.
        page->SetDataFolders(folder, kFactory);
        page->Bind();
        page->SelectGun(0);
        page->SelectBullet(0);
    }
    // Finds a control in the page by name. dynamic_cast yields null both when the name is absent
    // and when the control has another type.
    template <typename T = CControlUI>
    T* Find(const std::string& name) {
        return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(page.get(), name));
    }
    // Builds the notification the toolkit would send from the named control. An ASSERT here only
    // ends this helper, and the calling test keeps running.
    void Send(const char* type, const std::string& name) {
        TNotifyUI msg{type, Find(name)};
        ASSERT_NE(msg.pSender, nullptr) << name;
        page->Notify(msg);
    }
    // What the toolkit does when the user clicks an option without a group.
    void ClickOption(const std::string& name) {
        auto* option = Find<COptionUI>(name);
        ASSERT_NE(option, nullptr) << name;
        Send("click", name);
        option->Selected(!option->IsSelected(), false);
        Send("selectchanged", name);
    }
    // Feeds text as if the user had typed it. Nothing is stored until something like killfocus or
    // a bullet change makes the page save.
    void Type(const std::string& edit, const std::string& text) { Find<CEditUI>(edit)->OnUserText(text); }
    // Returns the text the control shows now. This is what the page wrote back after clamping, not
    // what was typed.
    std::string Shown(const std::string& edit) { return Find(edit)->GetTextKey(); }
    // Reads the bullet straight from the user folder's file, so a test sees what was saved rather
    // than what the page holds.
    RecoilBullet Stored(int gun, int bullet) {
        return RecoilBulletAt(ReadJsonValue(RecoilFilePath(folder, gun)), bullet);
    }
    RecoilBullet Factory(int gun, int bullet) {
        return RecoilBulletAt(ReadJsonValue(RecoilFilePath(kFactory, gun)), bullet);
    }

    std::string folder;
    std::unique_ptr<CShootControlUI> page;
    std::vector<std::string> messages;
};

// Checks end to end that one edit reaches both the gun's file and the mouse image. The bullet is
// turned to left and up, and 3, 12 and 90 are typed for x, y and delay. The focus leaving the
// delay edit then stores the bullet. Gun 0's first six events must match the listed JSON, and the
// image built from the four files must start with the fixed bytes below.
TEST_F(ShootControlTest, WorkedExampleReachesTheFileAndTheMouseImage) {
    // Bind seeded a fresh folder with the four factory files.
    for (int g = 0; g < kRecoilGunCount; ++g)
        EXPECT_EQ(ReadBytes(RecoilFilePath(folder, g)), ReadBytes(RecoilFilePath(kFactory, g))) << g;
    // Factory bullet 0 of gun 0 pulls right and down.
    ASSERT_FALSE(Find<COptionUI>("bullet_x_check")->IsSelected());
    // Factory bullet 0 is right and down, so one click on each option turns it to left and up. The
    // captions below confirm the switch.
    ClickOption("bullet_x_check");
    ClickOption("bullet_y_check");
    EXPECT_EQ(Find("bullet_x_check")->GetTextKey(), "mouse_move_to_left_text");
    EXPECT_EQ(Find("bullet_y_check")->GetTextKey(), "mouse_move_to_up_text");
    Type("bullet_x_eidt", "3");
    Type("bullet_y_eidt", "12");
    Type("bullet_delay_eidt", "90");
    Send("killfocus", "bullet_delay_eidt");

    // Only the first six events are checked. They cover the leading events and bullet 0's pair.
    // Bullet 0's values show up as a Type 4 event with Button 3 and a Type 5 event with Button 12
    // and Delay 90. The pair after it keeps the file's zeros.
    const Json::Value events = ReadJsonValue(RecoilFilePath(folder, 0))["Events"];
    const char* expected[] = {R"({"Action":"down","Button":1,"Delay":10,"Type":1})",
                              R"({"Action":"up","Button":1,"Delay":0,"Type":1})",
                              R"({"Action":"down","Button":3,"Delay":5,"Type":4})",
                              R"({"Action":"down","Button":12,"Delay":90,"Type":5})",
                              R"({"Action":"down","Button":0,"Delay":0,"Type":4})",
                              R"({"Action":"down","Button":0,"Delay":0,"Type":5})"};
    for (int i = 0; i < 6; ++i) {
        Json::Value want;
        ASSERT_TRUE(ParseJsonText(expected[i], want));
        EXPECT_EQ(events[i], want) << i;
    }

    // The upload must be read back from the folder and pass its own checks before an image can be
    // built from the four guns.
    const RecoilUpload upload = ReadRecoilUpload(folder);
    ASSERT_TRUE(upload.ok());
    const std::vector<uint8_t> image = BuildMacroArea(upload.guns);
    const std::vector<uint8_t> head = {0xAA, 0x55, 0x68, 0x0B, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0x18, 0x00, 0xEC, 0x02, 0xC0, 0x05, 0x94, 0x08};
    const std::vector<uint8_t> block0 = {0xB4, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x01, 0x00, 0x00,
                                         0x81, 0x01, 0x05, 0x00, 0x04, 0x03, 0x5A, 0x00, 0x05, 0x0C,
                                         0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00};
    // The image is 2920 bytes in all. The checks cover the 24-byte head and the 28 bytes that
    // follow it.
    ASSERT_EQ(image.size(), 2920u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 24), head);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 24, image.begin() + 24 + 28), block0);
}

// The edit is made on gun 2, bullet 4. Each case then moves away in a different way, and the edit
// must land in gun 2's file at bullet 4, never in whatever comes next.
TEST_F(ShootControlTest, AnEditLandsInTheBulletItWasMadeOnWhateverComesNext) {
    struct Case {
        const char* what;
        bool directionOnly;
        std::function<void(ShootControlTest&)> move;
    };
    const Case cases[] = {
        {"click another bullet", false, [](ShootControlTest& t) { t.ClickOption("bullet_op_9"); }},
        {"prev", false, [](ShootControlTest& t) { t.Send("click", "bullet_selected_prev"); }},
        {"next", false, [](ShootControlTest& t) { t.Send("click", "bullet_selected_next"); }},
        {"another gun", false, [](ShootControlTest& t) { t.ClickOption("shoot_gun_op_3"); }},
        {"the save button", false, [](ShootControlTest& t) { t.Send("click", "shootdate_save_btn"); }},
        {"x edit loses focus", false, [](ShootControlTest& t) { t.Send("killfocus", "bullet_x_eidt"); }},
        {"the owner binds again", false, [](ShootControlTest& t) { t.page->Bind(); }},
        {"a direction alone", true, [](ShootControlTest& t) { t.ClickOption("bullet_op_9"); }},
    };
    // Each case copies the factory files back and rebuilds the page, so one case cannot see
    // another's edit. messages is never cleared, so no case may raise a message at all.
    for (const Case& c : cases) {
        for (int g = 0; g < kRecoilGunCount; ++g)
            ASSERT_TRUE(CopyRecoilFile(RecoilFilePath(kFactory, g), RecoilFilePath(folder, g)));
        MakePage();
        // The writer reports success at once, so the save-button case stores the edit without a
        // failure message.
        page->SetMouseWriter([](RecoilWriteDone done) { done(1, ""); });
        ClickOption("shoot_gun_op_2");
        ClickOption("bullet_op_4");
        RecoilBullet want = Factory(2, 4);
        // The direction-only case checks that a direction click is saved by itself, before any
        // move.
        if (c.directionOnly) {
            ClickOption("bullet_x_check");  // saved at once, nothing else needed
            want.left = !want.left;
        } else {
            ClickOption("bullet_y_check");
            Type("bullet_x_eidt", "7");
            Type("bullet_y_eidt", "20");
            Type("bullet_delay_eidt", "70");
            // The brace order is left, x, up, y, delay. Only up was flipped, and left stays as the
            // factory had it.
            want = {want.left, 7, !want.up, 20, 70};
        }
        c.move(*this);
        EXPECT_EQ(Stored(2, 4), want) << c.what;
        // Nothing else changed: every other bullet of every gun is the factory's.
        for (int g = 0; g < kRecoilGunCount; ++g) {
            const Json::Value stored = ReadJsonValue(RecoilFilePath(folder, g));
            const Json::Value factory = ReadJsonValue(RecoilFilePath(kFactory, g));
            for (int b = 0; b < kRecoilBulletCount; ++b) {
                // Skips the one bullet that was edited; every other bullet of every gun must still
                // equal the factory's.
                if (g == 2 && b == 4) continue;
                ASSERT_EQ(RecoilBulletAt(stored, b), RecoilBulletAt(factory, b)) << c.what << " gun " << g << " bullet " << b;
            }
        }
        // Back on it, the page shows the edit.
        ClickOption("shoot_gun_op_2");
        ClickOption("bullet_op_4");
        EXPECT_EQ(Shown("bullet_x_eidt"), std::to_string(want.x)) << c.what;
        EXPECT_EQ(Shown("bullet_delay_eidt"), std::to_string(want.delay)) << c.what;
        EXPECT_EQ(Find<COptionUI>("bullet_x_check")->IsSelected(), want.left) << c.what;
        EXPECT_TRUE(messages.empty()) << c.what;
    }
}

// Browsing guns and bullets and losing focus on an edit that was not changed must leave all four
// files as they were. The prev and next buttons must stop at the first and last bullet.
TEST_F(ShootControlTest, ShowingWritesNothingAndPrevNextStopAtTheEnds) {
    std::vector<ino_t> before;
    for (int g = 0; g < kRecoilGunCount; ++g) before.push_back(Inode(RecoilFilePath(folder, g)));
    // Gun 0 is visited last so the checks below start on gun 0 with bullet 0 selected.
    for (int g : {1, 3, 0}) {
        ClickOption("shoot_gun_op_" + std::to_string(g));
        for (int b : {5, 29, 0}) ClickOption("bullet_op_" + std::to_string(b));
        Send("killfocus", "bullet_delay_eidt");  // focus leaving an unchanged edit
    }
    // Same inode for every gun file means nothing was rewritten while only showing.
    for (int g = 0; g < kRecoilGunCount; ++g) EXPECT_EQ(Inode(RecoilFilePath(folder, g)), before[size_t(g)]) << g;

    // Prev on bullet 0 stays on 0. The index label counts from one, so it shows "1".
    Send("click", "bullet_selected_prev");
    EXPECT_EQ(page->CurrentBullet(), 0);
    EXPECT_EQ(Find("bullet_select_index")->GetTextKey(), "1");
    ClickOption("bullet_op_29");
    // Bullet 29 is the last one here: next leaves it at 29, shown as "30".
    Send("click", "bullet_selected_next");
    EXPECT_EQ(page->CurrentBullet(), 29);
    EXPECT_EQ(Find("bullet_select_index")->GetTextKey(), "30");
    // Another gun keeps the bullet number and shows that gun's values.
    ClickOption("shoot_gun_op_2");
    EXPECT_EQ(page->CurrentBullet(), 29);
    EXPECT_EQ(Shown("bullet_delay_eidt"), std::to_string(Factory(2, 29).delay));
    // The image tab follows the gun, so gun 2 selects page 2 of the switch.
    EXPECT_EQ(Find<CTabLayoutUI>("shoot_image_display_switch")->GetCurSel(), 2);
}

// Each typed text goes into both the y distance and the delay. Losing focus on the y edit alone
// stores the whole bullet, so both values are checked on screen and in the file.
TEST_F(ShootControlTest, ValuesAreClampedAndTheStoredValueIsShown) {
    const struct {
        const char* typed;
        const char* distance;
        const char* delay;
    } cases[] = {
        {"300", "255", "300"}, {"70000", "255", "65535"}, {"99999999999", "255", "65535"},
        {"12abc", "12", "12"}, {"", "0", "0"},
    };
    for (const auto& c : cases) {
        Type("bullet_y_eidt", c.typed);
        Type("bullet_delay_eidt", c.typed);
        Send("killfocus", "bullet_y_eidt");
        EXPECT_EQ(Shown("bullet_y_eidt"), c.distance) << c.typed;
        EXPECT_EQ(Shown("bullet_delay_eidt"), c.delay) << c.typed;
        EXPECT_EQ(std::to_string(Stored(0, 0).y), c.distance) << c.typed;
        EXPECT_EQ(std::to_string(Stored(0, 0).delay), c.delay) << c.typed;
    }
}

// Without SelectGun and SelectBullet there is no current bullet, so typing and losing focus must
// not touch gun 0's file.
TEST_F(ShootControlTest, NoBulletNoSave) {
    page = std::make_unique<CShootControlUI>();
    ASSERT_TRUE(page->BuildFromSkin());
    page->SetDataFolders(folder, kFactory);
    page->Bind();
    const ino_t before = Inode(RecoilFilePath(folder, 0));
    Type("bullet_x_eidt", "99");
    Send("killfocus", "bullet_x_eidt");
    // A bullet of -1 selects nothing, and the edit keeps the typed 99 instead of being refreshed.
    page->ShowBullet(0, -1);
    EXPECT_EQ(Inode(RecoilFilePath(folder, 0)), before);
    EXPECT_EQ(Shown("bullet_x_eidt"), "99");
}

// Import must reject a file that is not JSON and take a valid one byte for byte. Export must copy
// the gun file's bytes, and reset must restore the factory file.
TEST_F(ShootControlTest, ImportIsCheckedResetAndExportCopyBytes) {
    const std::string gunFile = RecoilFilePath(folder, 0);
    const std::string text = folder + "notes.shoot";
    std::ofstream(text) << "just some text\n";
    const std::string original = ReadBytes(gunFile);
    // The first callback is the open dialog. It also checks the filter text the page passes, and
    // it returns the chosen path.
    page->SetFileDialogs([&](WindowHandle, const std::string&, const std::string& filter) {
        EXPECT_EQ(filter, "Shoot Files(*.shoot)");
        return std::optional<std::string>(text);
    }, nullptr);
    Send("click", "shootdate_import_btn");
    // The text file gives exactly one message, and gun 0's file keeps its old bytes.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "shoot_file_not_json_text");
    EXPECT_EQ(ReadBytes(gunFile), original);

    // A valid pattern is taken as it is and shown.
    const std::string other = RecoilFilePath(kFactory, 3);
    page->SetFileDialogs([&](WindowHandle, const std::string&, const std::string&) { return std::optional<std::string>(other); },
                         nullptr);
    Send("click", "shootdate_import_btn");
    EXPECT_EQ(ReadBytes(gunFile), ReadBytes(other));
    EXPECT_EQ(Shown("bullet_delay_eidt"), std::to_string(Factory(3, 0).delay));

    // Export copies the bytes; a cancelled dialog does nothing.
    const std::string exported = folder + "out.shoot";
    // The second callback is the save dialog. The name argument is the default file name the page
    // suggests for gun 0.
    page->SetFileDialogs(nullptr, [&](WindowHandle, const std::string&, const std::string&, const std::string& name) {
        EXPECT_EQ(name, "ShootData_0.shoot");
        return std::optional<std::string>(exported);
    });
    Send("click", "shootdate_export_btn");
    EXPECT_EQ(ReadBytes(exported), ReadBytes(other));

    // Reset brings the factory copy back and shows it.
    Send("click", "shootdate_reset_btn");
    EXPECT_EQ(ReadBytes(gunFile), ReadBytes(RecoilFilePath(kFactory, 0)));
    EXPECT_EQ(Shown("bullet_delay_eidt"), std::to_string(Factory(0, 0).delay));
    // Export and reset add no message, so the import rejection is still the only one.
    EXPECT_EQ(messages.size(), 1u);
}

// Bind must find the gun 1 file that is not JSON and copy the factory file over it. The bad copy
// must stay in the folder as exactly one file whose name starts with the gun's file name and
// ".damaged-".
TEST_F(ShootControlTest, ADamagedFileIsSetAsideAtBind) {
    std::ofstream(RecoilFilePath(folder, 1), std::ios::trunc) << "{ not json";
    MakePage();
    EXPECT_EQ(ReadBytes(RecoilFilePath(folder, 1)), ReadBytes(RecoilFilePath(kFactory, 1)));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        aside += entry.path().filename().string().rfind(RecoilFileName(1) + ".damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

// The writer holds each completion instead of calling it, so the test controls when each mouse
// write ends and with what result.
TEST_F(ShootControlTest, SaveWaitsForTheMouseAndTellsAFailure) {
    std::vector<RecoilWriteDone> pending;
    std::vector<RecoilBullet> storedWhenCalled;
    page->SetMouseWriter([&](RecoilWriteDone done) {
        storedWhenCalled.push_back(Stored(0, 0));
        pending.push_back(std::move(done));
    });
    Type("bullet_x_eidt", "9");
    Send("click", "shootdate_save_btn");
    ASSERT_EQ(pending.size(), 1u);
    // The file is saved before the writer is called, so the mouse gets the edit.
    EXPECT_EQ(storedWhenCalled[0].x, 9);  // the file holds the edit before the mouse is written
    EXPECT_TRUE(page->IsWriting());
    EXPECT_FALSE(Find("shootdate_save_btn")->IsEnabled());
    // While a write is pending the button is disabled, and a click is ignored: no second writer
    // call.
    Send("click", "shootdate_save_btn");  // a second click while writing does nothing
    EXPECT_EQ(pending.size(), 1u);

    // A result of 0 with no text is a failure, shown with the page's standard failure message.
    pending[0](0, "");
    EXPECT_FALSE(page->IsWriting());
    EXPECT_TRUE(Find("shootdate_save_btn")->IsEnabled());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kRecoilWriteFailedText);

    // The writer's own message is shown as given; success says nothing.
    Send("click", "shootdate_save_btn");
    pending[1](0, "writer says no");
    EXPECT_EQ(messages.back(), "writer says no");
    Send("click", "shootdate_save_btn");
    // A result of 1 is success and shows nothing, so the count stays at two.
    pending[2](1, "");
    EXPECT_EQ(messages.size(), 2u);

    // A pattern that is not valid never reaches the writer; the message names its gun.
    Json::Value bad = ReadJsonValue(RecoilFilePath(folder, 2));
    // Event 8's action is changed to "Down", which the check does not accept. The page must refuse
    // before the writer, and the message gives the gun counted from one: index 2 is gun 3.
    bad["Events"][8]["Action"] = "Down";
    ASSERT_TRUE(WriteJsonFile(RecoilFilePath(folder, 2), bad));
    Send("click", "shootdate_save_btn");
    EXPECT_EQ(pending.size(), 3u);
    EXPECT_EQ(messages.back(), "The pattern of gun 3 is not valid; nothing was written to the mouse.");
    EXPECT_TRUE(Find("shootdate_save_btn")->IsEnabled());
    // The good gun 2 file is restored, and the refusal message is dropped so later counts start
    // from two.
    ASSERT_TRUE(CopyRecoilFile(RecoilFilePath(kFactory, 2), RecoilFilePath(folder, 2)));
    messages.resize(2);

    // A write that ends after the page is gone does nothing.
    Send("click", "shootdate_save_btn");
    // The completion outlives the page. Calling it afterwards must neither show a message nor
    // touch the freed page.
    page.reset();
    pending[3](0, "");
    EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace quorix

// ---- the page on a simulated mouse -------------------------------------------------------------

namespace quorix {
namespace {

using mstest::MouseFixture;

// Runs the page against a simulated mouse from MouseFixture. The page uses that mouse's data
// folders, and its writer queues the upload on the mouse's work queue.
class ShootControlMouse : public MouseFixture {
protected:
    void SetUp() override {
        editortest::EnsureUi();
        // EnsureUi runs before the fixture's own SetUp. Connect comes after the skin and language
        // are loaded and before the page is built.
        MouseFixture::SetUp();
        CResourceManager::GetInstance().Reset();
        CResourceManager::GetInstance().SetResourcePath(std::string(QUORIX_SOURCE_DIR) + "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang/en/recoil.xml"));
        Connect();
        page = std::make_unique<CShootControlUI>();
        ASSERT_TRUE(page->BuildFromSkin());
        page->SetMessageBox([this](WindowHandle, const std::string& text) { messages.push_back(text); });
        page->SetDataFolders(d->GetUserDataFolder(), d->GetDefaultDataFolder());
        page->Bind();
        page->SelectGun(0);
        page->SelectBullet(0);
        // As the mouse connects it: the upload is a job on its work queue.
        page->SetMouseWriter([this](RecoilWriteDone done) {
            // SubmitRecoilWrite returning 0 means nothing was queued, so the write fails at once.
            // Otherwise the job's result becomes the completion's success flag.
            if (d->SubmitRecoilWrite([done](const WorkResult& r) { done(r.result, ""); }) == 0) done(0, "");
        });
    }
    void TearDown() override {
        page.reset();
        MouseFixture::TearDown();
        CResourceManager::GetInstance().Reset();
    }
    void Click(const std::string& name) {
        TNotifyUI msg{"click", CPaintManagerUI::FindSubControlByName(page.get(), name)};
        ASSERT_NE(msg.pSender, nullptr) << name;
        page->Notify(msg);
    }

    std::unique_ptr<CShootControlUI> page;
    std::vector<std::string> messages;
};

// The page is put into the mouse's own page, and a save click is sent through the mouse. The four
// shipped files must end up in the mouse's recoil area event for event.
TEST_P(ShootControlMouse, TheFourShippedPatternsReachTheMouseAsTheFilesHoldThem) {
    // In the mouse's own page: the page binds itself to the mouse's folder, the page's
    // notifications come through the mouse, and the save goes to the mouse's queue.
    page.reset();
    auto* inPage = new CShootControlUI;
    ASSERT_TRUE(inPage->BuildFromSkin());
    inPage->SetMessageBox([this](WindowHandle, const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(d->Add(inPage));
    // Traffic is cleared so the count below only sees packets from this save.
    sim->ClearTraffic();
    TNotifyUI msg{"click", CPaintManagerUI::FindSubControlByName(inPage, "shootdate_save_btn")};
    ASSERT_NE(msg.pSender, nullptr);
    d->Notify(msg);
    EXPECT_EQ(inPage->UserFolder(), DataFolder());
    EXPECT_EQ(inPage->CurrentBullet(), 0);
    EXPECT_TRUE(inPage->IsWriting());
    // Drain runs the queued upload. Until then IsWriting is true, and afterwards no message means
    // the write succeeded.
    Drain();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(inPage->IsWriting());

    std::vector<unsigned> lengths;
    // Only incoming packets with 4 in byte 0 and 0x17 in byte 3 are counted, and byte 4 is read as
    // the length of each.
    for (const SimTraffic& t : sim->Traffic(product))
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 4 && t.bytes[0] == 4 && t.bytes[3] == 0x17)
            lengths.push_back(t.bytes[4]);
    // The 53 lengths are 52 of 56 and a last one of 8. That makes 52 × 56 + 8 = 2920, the total
    // size decoded below.
    ASSERT_EQ(lengths.size(), 53u);
    for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 56u) << i;
    EXPECT_EQ(lengths.back(), 8u);

    const std::vector<uint8_t> area = Area(SimArea::Recoil);
    // The area read back is 3072 bytes. Of those, 2920 are the decoded event area.
    EXPECT_EQ(area.size(), 3072u);
    const SimEventArea decoded = DecodeEventArea(area);
    ASSERT_TRUE(decoded.valid) << decoded.error;
    EXPECT_EQ(decoded.totalSize, 2920u);
    ASSERT_EQ(decoded.blocks.size(), 4u);
    for (int g = 0; g < kRecoilGunCount; ++g) {
        const Json::Value events = ReadJsonValue(RecoilFilePath(kFactory, g))["Events"];
        ASSERT_EQ(decoded.blocks[size_t(g)].size(), 180u) << g;
        for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
            // Each file event becomes the decoded form: delay, type, a flag that is true for any
            // action other than "down", and button.
            const SimAreaEvent want{uint16_t(JsonInt(events[i]["Delay"])), uint8_t(JsonInt(events[i]["Type"])),
                                    JsonString(events[i]["Action"]) != "down", uint8_t(JsonInt(events[i]["Button"]))};
            ASSERT_EQ(decoded.blocks[size_t(g)][i], want) << "gun " << g << " event " << i;
        }
    }
}

// A mouse that stops answering must make the save fail with the standard message, without blocking
// the UI thread.
TEST_P(ShootControlMouse, ASilentMouseLeavesTheWindowFreeAndIsTold) {
    // Short link timeouts keep the failing upload quick.
    ScopedLinkTimeouts fast(LinkTimeouts::All(std::chrono::milliseconds(60)));
    // With a count of 0 the simulated mouse is silent from the first request.
    sim->SetSilentAfter(product, 0);
    sim->ClearTraffic();
    const std::thread::id ui = std::this_thread::get_id();
    Click("shootdate_save_btn");
    // The click returned at once: the upload waits on the mouse's queue, the button with it.
    EXPECT_TRUE(page->IsWriting());
    EXPECT_FALSE(CPaintManagerUI::FindSubControlByName(page.get(), "shootdate_save_btn")->IsEnabled());
    Drain();
    // Every request must come from the work queue's thread, none from the thread that clicked.
    EXPECT_EQ(sim->RequestsFromThread(product, ui), 0u) << "nothing is sent from the UI thread";
    EXPECT_FALSE(page->IsWriting());
    EXPECT_TRUE(CPaintManagerUI::FindSubControlByName(page.get(), "shootdate_save_btn")->IsEnabled());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kRecoilWriteFailedText);
}

// After RegisterShootControl, InitPage must create the page inside the control named
// kRecoilItemHost, built from its skin.
TEST_P(ShootControlMouse, TheMousePageMakesThePageInItsHost) {
    RegisterShootControl();
    auto* host = new CVerticalLayoutUI;
    host->SetName(kRecoilItemHost);
    ASSERT_TRUE(d->Add(host));
    d->InitPage();
    CShootControlUI* made = FindShootControl(d.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParent(), host);
    EXPECT_NE(CPaintManagerUI::FindSubControlByName(made, "bullet_delay_eidt"), nullptr) << "built from its skin";
}

// Every mouse test runs on the first two mouse models, each named by ModelName.
INSTANTIATE_TEST_SUITE_P(Models, ShootControlMouse, ::testing::Values(mstest::kMouseModels[0], mstest::kMouseModels[1]),
                         mstest::ModelName);

}  // namespace
}  // namespace quorix
