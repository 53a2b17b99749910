// The colour picker and its palette file.

#include "LightTestSupport.h"

#include "editors/light/ColorSelectWnd.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

#include <fstream>
#include <sstream>

namespace quorix {
namespace {

using namespace lighttest;
namespace fs = std::filesystem;

// Opened in binary mode, so the bytes compare exactly with what WriteAll or the picker wrote.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates the file and writes the text byte for byte, including invalid UTF-8.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lists the files in the folder whose names contain ".damaged-", which is how set-aside copies of
// a bad palette file are counted.
std::vector<std::string> DamagedCopies(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// A picker window (hidden) on a user folder.
struct Picker {
    CColorSelectWnd wnd;
    // Creates the picker as an 800×572 tool window with no owner. The destructor destroys it, so
    // each scope gets a fresh window that reads the user file again.
    explicit Picker(const std::string& user) : wnd(user, DefaultDataFolder()) {
        UseSkin();
        EXPECT_TRUE(wnd.Create(kNoWindow, "PalletDialog", ui_style::kToolWindow, 0, 0, 800, 572));
    }
    ~Picker() { wnd.DestroyWindow(); }
    void Send(const std::string& name, const std::string& type) {
        TNotifyUI msg;
        msg.sType = type;
        msg.pSender = wnd.FindControl(name);
        // The ASSERT returns only from Send, so with an unknown name no message is sent and the
        // test goes on with a failure recorded.
        ASSERT_NE(msg.pSender, nullptr) << name;
        wnd.Notify(msg);
    }
    CControlUI* C(const std::string& name) { return wnd.FindControl(name); }
    // Sets the palette's colour directly and then notifies as a user change would. Passing
    // "colorchangeend" instead marks the end of a drag.
    void Pick(UiColor c, const char* type = "colorchanged") {
        dynamic_cast<CColorPaletteUI*>(C("Pallet"))->SetSelectColor(c);
        Send("Pallet", type);
    }
};

TEST(ColorSelect, FirstStartSeedsTheUserFileFromTheDefaults) {
    TempFolder user;
    Picker p(user.Path());
    const std::string path = user.Path() + kColorOptionFileName;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(ReadJsonValue(path), ReadJsonValue(DefaultDataFolder() + kColorOptionFileName));
    // After a first start, the "7color" control is disabled and its layout hidden.
    EXPECT_FALSE(p.C("7color")->IsEnabled());
    EXPECT_FALSE(p.C("7color_layout")->IsVisible());
}

TEST(ColorSelect, CollectedColoursAreKeptAndRestored) {
    TempFolder user;
    const UiColor chosen = 0xFF3366CC;
    {
        // Kept in its own scope so this window is destroyed before the second one loads the saved
        // file.
        Picker p(user.Path());
        dynamic_cast<COptionUI*>(p.C("collect_color_option_2"))->Selected(true, false);
        // Clicking an unused slot leaves it unused, with UserData still empty. It only becomes the
        // slot the next picked colour goes into.
        p.Send("collect_color_option_2", "click");  // an empty slot: only the next target
        EXPECT_EQ(p.C("collect_color_option_2")->GetUserData(), "");
        p.Pick(chosen);
        EXPECT_EQ(p.C("collect_color_option_2")->GetBkColor(), chosen);
        EXPECT_EQ(p.C("collect_color_option_2")->GetUserData(), "1");
        EXPECT_EQ(p.C("color_show_btn")->GetBkColor(), chosen);
        // The stored colour is 8 hex digits, alpha first, under coloroptioninfo. UserData "1"
        // marks a slot as used, and the _selectitem key keeps the chosen slot's index.
        const Json::Value doc = ReadJsonValue(user.Path() + kColorOptionFileName);
        const Json::Value& slot = doc["coloroptioninfo"]["palletDialogcollectcoloroption"][2];
        EXPECT_EQ(slot["color"].asString(), "FF3366CC");
        EXPECT_EQ(slot["UserData"].asString(), "1");
        EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption_selectitem"].asInt(), 2);
    }
    Picker again(user.Path());
    EXPECT_EQ(again.C("collect_color_option_2")->GetBkColor(), chosen);
    EXPECT_EQ(again.C("collect_color_option_2")->GetUserData(), "1");
    EXPECT_EQ(again.C("collect_color_option_3")->GetBkColor(), kEmptySwatchColor);
    for (int i = 0; i < kColorOptionCount; ++i)  // no collected swatch is selected on opening
        EXPECT_FALSE(dynamic_cast<COptionUI*>(again.C("collect_color_option_" + std::to_string(i)))->IsSelected());
    // Choosing a used slot brings its colour back.
    again.Send("collect_color_option_2", "click");
    EXPECT_EQ(again.wnd.CurrentColor(), chosen);
    // The green byte of 0xFF3366CC is 0x66, which is 102.
    EXPECT_EQ(again.C("color_edit_g")->GetText(), "102");
}

TEST(ColorSelect, ADragSavesTheCollectedColourOnceItEnds) {
    TempFolder user;
    Picker p(user.Path());
    const std::string path = user.Path() + kColorOptionFileName;
    dynamic_cast<COptionUI*>(p.C("collect_color_option_0"))->Selected(true, false);
    p.Send("collect_color_option_0", "click");
    const std::string before = ReadAll(path);
    auto* palette = dynamic_cast<CColorPaletteUI*>(p.C("Pallet"));
    // Between OnUserPress and OnUserRelease the picks count as a drag. The swatch follows each
    // one, but the file stays as it was.
    palette->OnUserPress();
    for (UiColor c : {0xFF100000u, 0xFF200000u, 0xFF300000u}) p.Pick(c);
    EXPECT_EQ(ReadAll(path), before);  // nothing written while dragging
    EXPECT_EQ(p.C("collect_color_option_0")->GetBkColor(), 0xFF300000u);
    palette->OnUserRelease();
    // Only the "colorchangeend" notification after the release writes the final colour.
    p.Pick(0xFF300000u, "colorchangeend");
    const Json::Value doc = ReadJsonValue(path);
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption"][0]["color"].asString(), "FF300000");
}

TEST(ColorSelect, FixedSwatchIsRememberedAndEditsAreClamped) {
    TempFolder user;
    Picker p(user.Path());
    // 0xFFC80A0A is red 200, green 10 and blue 10.
    p.wnd.SetInitialColor(0xFFC80A0A);
    p.C("color_edit_g")->SetText("");
    // An empty green field is read as 0 when it loses focus, giving 0xFFC8000A.
    p.Send("color_edit_g", "killfocus");
    EXPECT_EQ(p.C("color_edit_g")->GetText(), "0");
    EXPECT_EQ(p.wnd.CurrentColor(), 0xFFC8000Au);  // red kept at 200
    p.C("color_edit_b")->SetText("4000");
    // 4000 is clamped to 255, so blue becomes 0xFF and the palette shows 0xFFC800FF.
    p.Send("color_edit_b", "killfocus");
    EXPECT_EQ(p.C("color_edit_b")->GetText(), "255");
    EXPECT_EQ(dynamic_cast<CColorPaletteUI*>(p.C("Pallet"))->GetSelectColor(), 0xFFC800FFu);

    // Clicking a fixed swatch sets the current colour and saves its index as
    // palletDialogcoloroption_selectitem.
    p.Send("color_option_5", "click");
    EXPECT_EQ(p.wnd.CurrentColor(), p.C("color_option_5")->GetBkColor());
    const Json::Value doc = ReadJsonValue(user.Path() + kColorOptionFileName);
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 5);

    p.Send("okbtn", "click");
    EXPECT_EQ(p.wnd.GetColor(), p.C("color_option_5")->GetBkColor());
}

TEST(ColorSelect, ADamagedFileIsSetAsideNotOverwritten) {
    TempFolder user;
    const std::string path = user.Path() + kColorOptionFileName;
    // Three kinds of damage: cut-off JSON, a top-level array, and bytes that are not UTF-8. Each
    // must be copied aside unchanged while the user file is reseeded from the defaults.
    for (const char* damaged : {"{ \"coloroptioninfo\": [", "[1, 2, 3]", "\xff\xfe garbage"}) {
        SCOPED_TRACE(damaged);
        // Copies left by the previous case are removed, so exactly one copy is expected for each
        // case.
        for (const auto& old : DamagedCopies(user.Path())) fs::remove(old);
        WriteAll(path, damaged);
        CColorOptionFile file(user.Path(), DefaultDataFolder());
        const ColorOptionInfo info = file.Load();
        const auto aside = DamagedCopies(user.Path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(aside[0]), damaged);
        EXPECT_EQ(ReadJsonValue(path), ReadJsonValue(DefaultDataFolder() + kColorOptionFileName));
        EXPECT_EQ(info.collectedSelected, -1);
    }
}

TEST(ColorSelect, ShortArraysAndStraySelectionsAreBounded) {
    TempFolder user;
    WriteAll(user.Path() + kColorOptionFileName, R"({"coloroptioninfo": {
        "palletDialogcoloroption": [{"color": "FF010203"}, {"color": "not hex"}, {}],
        "palletDialogcoloroption_selectitem": 45,
        "palletDialogcollectcoloroption": [{"color": "zz", "UserData": "1"}, {"color": "FF0A0B0C", "UserData": "1"}],
        "palletDialogcollectcoloroption_selectitem": -7}})");
    // A user folder that does not exist gives the default colours, which serve as the reference
    // below.
    const ColorOptionInfo defaults = CColorOptionFile("/nonexistent/", DefaultDataFolder()).Load();
    const ColorOptionInfo info = CColorOptionFile(user.Path(), DefaultDataFolder()).Load();
    EXPECT_EQ(info.fixed[0], 0xFF010203u);
    // "not hex" falls back to the default colour at that index, and so does the missing entry 19
    // beyond the short array.
    EXPECT_EQ(info.fixed[1], defaults.fixed[1]);  // unreadable: the default colour
    EXPECT_EQ(info.fixed[19], defaults.fixed[19]);
    // The stored index 45 is outside the swatches, so nothing is selected.
    EXPECT_EQ(info.fixedSelected, -1);
    // "zz" cannot be parsed, so the slot counts as unused even though its UserData is "1".
    EXPECT_FALSE(info.collectedUsed[0]);
    EXPECT_TRUE(info.collectedUsed[1]);
    EXPECT_EQ(info.collected[1], 0xFF0A0B0Cu);
    EXPECT_FALSE(info.collectedUsed[19]);
    // -7 is out of range and gives -1.
    EXPECT_EQ(info.collectedSelected, -1);
    // The file was valid JSON, so it is read as it stands and not set aside.
    EXPECT_TRUE(DamagedCopies(user.Path()).empty());  // readable: kept as it is

    // The window opens on it without trouble and writes whole arrays back.
    Picker p(user.Path());
    p.Send("color_option_19", "click");
    const Json::Value doc = ReadJsonValue(user.Path() + kColorOptionFileName);
    // Saving writes all 20 entries of both arrays, even though the file held only 3 and 2.
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption"].size(), 20u);
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption"].size(), 20u);
}

TEST(ColorSelect, OnlyTheListedDpiValuesAreTaken) {
    // Each listed value passes through unchanged.
    for (int dpi : {48, 72, 96, 120, 144, 168, 192}) EXPECT_EQ(ColorSelectDpi(dpi), dpi);
    std::vector<std::string> texts;
    DebugSink::Instance().SetCapture([&](std::string_view t) { texts.emplace_back(t); });
    // Any other value, 0 included, becomes 96 and logs the error text once.
    EXPECT_EQ(ColorSelectDpi(100), 96);
    EXPECT_EQ(ColorSelectDpi(0), 96);
    // An empty callback ends the capture before the count is taken.
    DebugSink::Instance().SetCapture({});
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SET_WND DPI SET ERROR"), 2);
}

TEST(ColorSelect, ColourTextRoundTrips) {
    // Written as 8 uppercase hex digits, alpha first.
    EXPECT_EQ(ColorOptionText(0xFF00AB12), "FF00AB12");
    UiColor c = 0;
    // Lowercase digits are accepted. Empty text, more than 8 digits and any non-hex character are
    // rejected.
    EXPECT_TRUE(ParseColorOptionText("ff00ab12", c));
    EXPECT_EQ(c, 0xFF00AB12u);
    EXPECT_FALSE(ParseColorOptionText("", c));
    EXPECT_FALSE(ParseColorOptionText("123456789", c));
    EXPECT_FALSE(ParseColorOptionText("12G4", c));
}

}  // namespace
}  // namespace quorix
