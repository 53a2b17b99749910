// The keyboard screen page on a simulated keyboard: the screen it finds, the editor's strokes
// and undo, the pending-changes mark, imports and exports through the dialogs, and the upload
// as a job on the keyboard's work queue.

#include "devices/ZentraKeyboardDevice.h"
#include "editors/screen/ScreenCanvasUI.h"
#include "editors/screen/ScreenPageUI.h"
#include "sim/SimBackend.h"
#include "tests/editors/EditorTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorix {
namespace {

namespace fs = std::filesystem;
using quorix::testing::TempFolder;

// Drives the screen page against a simulated keyboard and checks what it shows, asks, stores and
// sends. Make plugs a simulated product, opens its command channel, reads the tables, profile and
// active settings, then builds the page from the skin and attaches it to the keyboard. Recorder
// stands in for every dialog, so tests choose answers and file paths and count uploads and
// progress calls. Uploads and interval writes run on the keyboard's work queue, so a test calls
// Deliver before checking any result. kSource is the source tree root, where the skin, default
// data and fixtures are found.
const std::string kSource = QUORIX_SOURCE_DIR;

// What the page showed and asked, and the answers it gets.
struct Recorder {
    // Every text passed to the message dialog, in order; tests compare it with the expected
    // resource keys.
    std::vector<std::string> messages;
    // Returned only when the dialog has buttons; a plain message always gets 1, so setting 0
    // declines only questions.
    int answer = 1;  // to questions
    // Returned by both the open and the save dialog, so one value serves imports and exports
    // alike.
    std::optional<std::string> path;
    int uploadsShown = 0;
    std::vector<bool> uploadEnds;
    // Atomic because the progress callback may run on the work queue's thread while the test
    // thread reads these.
    std::atomic<int> progressCalls{0};
    std::atomic<bool> longDuring{false};
    std::atomic<bool> otherLongDuring{false};
    // The keyboard's command link, set by Make; other is a separate link, set in one test to show
    // that only this link is marked long.
    DeviceLink* link = nullptr;
    DeviceLink* other = nullptr;

    ScreenPageDialogs Dialogs() {
        ScreenPageDialogs d;
        d.message = [this](WindowHandle, int, const std::string& text, int buttons) {
            messages.push_back(text);
            return buttons ? answer : 1;
        };
        d.openFile = [this](WindowHandle, const std::string&, const std::string&) { return path; };
        d.saveFile = [this](WindowHandle, const std::string&, const std::string&, const std::string&) { return path; };
        // Only counts the dialog; the callback it is handed is dropped.
        d.showUpload = [this](WindowHandle, int, std::function<void()>) { ++uploadsShown; };
        d.endUpload = [this](bool ok) { uploadEnds.push_back(ok); };
        d.progress = [this](WindowHandle, size_t, size_t) {
            ++progressCalls;
            // Sampled during progress because the long-operation mark is cleared once the upload
            // ends.
            if (link && link->LongOperation()) longDuring = true;
            if (other && other->LongOperation()) otherLongDuring = true;
        };
        return d;
    }
};

class ScreenPageTest : public ::testing::Test {
protected:
    // Every test starts on the wired keyboard; a test may call Make again for another product.
    void SetUp() override { Make(SimProduct::KeyboardWired); }
    // The page is destroyed before the keyboard's threads stop, the same order Make uses when it
    // rebuilds.
    void TearDown() override {
        page.reset();
        if (keyboard) keyboard->StopAllThreads();
    }

    // Each fatal assertion below stops the setup as soon as a step of opening or reading the
    // device fails.
    void Make(SimProduct product) {
        this->product = product;
        page.reset();
        if (keyboard) keyboard->StopAllThreads();
        editortest::EnsureUi();
        CResourceManager::GetInstance().SetResourcePath(kSource + "/skin/");
        sim->Plug(product);
        keyboard = std::make_unique<CZentraKeyboardDevice>(sim);
        ASSERT_TRUE(keyboard->ApplyPageRow(1));
        DeviceSlot slot;
        // A receiver product gets the receiver kind; every other product gets the wired kind.
        slot.kind = uint16_t(SimIsReceiver(product) ? DeviceKind::KeyboardReceiver : DeviceKind::KeyboardWired);
        keyboard->BindSlot(slot);
        keyboard->SetFolders(kSource + "/DefaultData/", user.Path());
        keyboard->SetDeviceFolderName("keyboard-511B");
        DeviceLink& link = keyboard->CommandLink();
        // A receiver is reached over channel B with connection type 2; a wired keyboard over
        // channel A with type 1.
        HidChannel& ch = SimIsReceiver(product) ? link.ChannelB() : link.ChannelA();
        ASSERT_EQ(ch.Open(SimBackend::CommandPath(product), true, true, true, false), 1);
        link.SetConnectionType(SimIsReceiver(product) ? 2 : 1);
        link.SetOpen(true);
        // Sleeps return at once, so waits inside the link cost the test no time.
        link.SetSleepFunction([](int) {});
        ASSERT_EQ(keyboard->ReadDeviceTables(), 1);
        keyboard->LoadProfile();
        ASSERT_EQ(keyboard->ReadActiveSettings(), 1);
        record.link = &link;
        page = std::make_unique<CScreenPageUI>();
        ASSERT_TRUE(page->BuildFromSkin());
        page->SetDialogs(record.Dialogs());
        page->Attach(keyboard.get());
        // Setup traffic is dropped so Sent counts only what the test itself causes.
        sim->ClearTraffic();
    }

    // The upload's result, delivered as the main window would.
    void Deliver() {
        // Waits up to 60000 ms for the queue to go idle; results reach the page only through
        // DeliverResults, so Uploading stays true until then.
        ASSERT_TRUE(keyboard->WorkQueue().WaitIdle(60000));
        keyboard->WorkQueue().DeliverResults();
    }
    // Counts the 64-byte packets recorded with direction In whose byte 3 equals command, since the
    // last ClearTraffic.
    size_t Sent(uint8_t command) const {
        size_t n = 0;
        for (const SimTraffic& t : sim->Traffic(product))
            if (t.direction == SimTraffic::Direction::In && t.bytes.size() == 64 && t.bytes[3] == command) ++n;
        return n;
    }

    // Shared with the keyboard; replacing it before Make gives a device with no earlier state.
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    SimProduct product = SimProduct::KeyboardWired;
    // The keyboard's user folder, also where the tests write their exports.
    TempFolder user;
    std::unique_ptr<CZentraKeyboardDevice> keyboard;
    Recorder record;
    std::unique_ptr<CScreenPageUI> page;
};

TEST_F(ScreenPageTest, TheScreenOfTheKeyboardSizesTheEditor) {
    ASSERT_NE(page->Frames(), nullptr);
    EXPECT_GE(page->Frames()->Count(), 1u);
    auto* canvas = dynamic_cast<CScreenCanvasUI*>(page->FindControl("screen_editor"));
    ASSERT_NE(canvas, nullptr);
    // 240 x 135: zoom 2.
    EXPECT_EQ(canvas->GetFixedWidth(), 480);
    EXPECT_EQ(canvas->GetFixedHeight(), 270);
    EXPECT_EQ(canvas->Frame(), &page->Frames()->CurrentFrame());
    EXPECT_NE(page->FindControl("frame_option_0"), nullptr);

    // A keyboard without a screen: no frames, nothing sent.
    sim = std::make_shared<SimBackend>();
    Make(SimProduct::KeyboardNoScreenWired);
    EXPECT_EQ(page->Frames(), nullptr);
    EXPECT_EQ(page->FindControl("frame_option_0"), nullptr);
    EXPECT_EQ(page->StartUpload(true), ScreenUploadStart::NoScreen);
    // Neither command 0x21 nor 0x23 reaches the device.
    EXPECT_EQ(Sent(0x21) + Sent(0x23), 0u);
}

TEST_F(ScreenPageTest, EachStrokeIsOneUndoStepForgottenWhenAnotherFrameIsChosen) {
    CScreenFrameList& frames = *page->Frames();
    frames.CurrentFrame().Clear();
    auto* undo = page->FindControl("screen_undo_btn");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->IsEnabled());

    // The first argument is the stroke phase: 0 begins, 1 moves, 2 ends.
    page->OnStroke(0, {0, 0});
    page->OnStroke(1, {1, 0});
    page->OnStroke(1, {-1, -1});  // off the grid: nothing
    page->OnStroke(2, {2, 0});
    EXPECT_TRUE(page->ChangesPending());
    EXPECT_TRUE(undo->IsEnabled());
    EXPECT_EQ(frames.CurrentFrame().At(1, 0).flag, 1);
    EXPECT_EQ(frames.CurrentFrame().At(2, 0).flag, 0);  // the release paints nothing new

    // A fast pointer: the cells between two moves are painted too.
    page->OnStroke(0, {20, 20});
    // From (20,20) to (26,23) the pointer moves 6 cells across and 3 down, so one cell is painted
    // per column; y = 20 + (x - 19) / 2 gives 20, 21, 21, 22, 22, 23, 23.
    page->OnStroke(1, {26, 23});
    page->OnStroke(2, {26, 23});
    for (int x = 20; x <= 26; ++x) EXPECT_EQ(frames.CurrentFrame().At(unsigned(x), unsigned(20 + (x - 20 + 1) / 2)).flag, 1) << x;
    // Takes back the fast stroke, leaving the first stroke as the only step.
    ASSERT_TRUE(page->Undo());

    // Brush 2 pressed at (10,10) also paints (11,11), and the stroke adds the second step.
    page->Editor().SetBrush(2);
    page->OnStroke(0, {10, 10});
    page->OnStroke(2, {10, 10});
    EXPECT_EQ(frames.CurrentFrame().At(11, 11).flag, 1);
    EXPECT_EQ(page->Editor().UndoSteps(), 2u);

    EXPECT_TRUE(page->Undo());
    EXPECT_EQ(frames.CurrentFrame().At(11, 11).flag, 0);
    EXPECT_EQ(frames.CurrentFrame().At(1, 0).flag, 1);
    EXPECT_TRUE(page->Undo());
    EXPECT_EQ(frames.CurrentFrame().At(0, 0).flag, 0);
    // The history is empty, so Undo fails and the button is disabled.
    EXPECT_FALSE(page->Undo());
    EXPECT_FALSE(undo->IsEnabled());

    // At most 512 steps (on a small frame, a new cell each time); choosing a frame forgets
    // the page's steps.
    CScreenEditor small;
    ScreenFrame tiny(32, 17);
    for (int i = 0; i < 513; ++i) {
        small.BeginStroke(tiny, {i % 32, i / 32});
        EXPECT_TRUE(small.EndStroke(tiny)) << i;
    }
    // Only kScreenUndoSteps are kept; the oldest step is dropped, so the first stroke at (0,0) can
    // no longer be taken back.
    EXPECT_EQ(small.UndoSteps(), kScreenUndoSteps);
    EXPECT_TRUE(small.Undo(tiny));
    EXPECT_EQ(tiny.At(0, 16).flag, 0);  // the 513th stroke, taken back
    EXPECT_EQ(tiny.At(0, 0).flag, 1);   // the first, older than the history, stays
    page->OnStroke(0, {5, 5});
    page->OnStroke(2, {5, 5});
    EXPECT_TRUE(undo->IsEnabled());
    // Choosing a frame empties the page's history even though a step was just added.
    page->SelectFrame(0);
    EXPECT_FALSE(page->Editor().CanUndo());
    EXPECT_FALSE(undo->IsEnabled());

    // Saving clears the pending mark.
    EXPECT_TRUE(page->SaveFrame());
    EXPECT_FALSE(page->ChangesPending());
}

TEST_F(ScreenPageTest, BlackIsShownAsOneOneOneAndStoredAsBlack) {
    ScreenFrame frame(4, 2);
    // One pixel in exact black and one in a colour, both set.
    frame.At(1, 0) = ScreenPixel{0, 0, 0, 1};
    frame.At(2, 0) = ScreenPixel{9, 8, 7, 1};
    // A 4 x 2 frame drawn on 8 x 4 pixels gives 2 x 2 pixel cells, so cell (2,0) spans x 4 to 6
    // and y 0 to 2.
    const std::vector<UiPaintLayer> layers = ScreenFrameLayers(frame, 8, 4, false);
    // The ground, then rows in runs: nothing drawn in exact black over it.
    ASSERT_FALSE(layers.empty());
    for (size_t i = 1; i < layers.size(); ++i) EXPECT_NE(layers[i].colour, 0xFF000000u) << i;
    bool sawSet = false;
    // Colours are packed as 0xAARRGGBB: red 9, green 8, blue 7 at full alpha give 0xFF090807.
    for (const UiPaintLayer& l : layers) sawSet = sawSet || (l.colour == 0xFF090807 && l.rect == UiRect{4, 0, 6, 2});
    EXPECT_TRUE(sawSet);
    // The black shown differently on screen is still stored as 0,0,0.
    EXPECT_EQ(frame.At(1, 0), (ScreenPixel{0, 0, 0, 1}));
    // Cells of at least 4 pixels get the grid.
    bool grid = false;
    // 16 x 8 pixels for 4 x 2 cells gives 4 x 4 pixel cells, large enough for the grid.
    for (const UiPaintLayer& l : ScreenFrameLayers(frame, 16, 8, true)) grid = grid || l.colour == kScreenGridColour;
    EXPECT_TRUE(grid);
}

TEST_F(ScreenPageTest, ImportsAndExportsGoThroughTheDialogsAndFailuresChangeNothing) {
    const std::string fixtures = kSource + "/tests/devices/data/screen/";
    const unsigned before = page->Frames()->Count();
    // Three frames are appended after the existing ones; the last of them becomes current and gets
    // its own option control.
    record.path = fixtures + "three.gif";
    TNotifyUI click{"click", page->FindControl("import_gif_btn")};
    page->Notify(click);
    EXPECT_EQ(page->Frames()->Count(), before + 3);
    EXPECT_EQ(page->Frames()->CurrentIndex(), before + 2);
    EXPECT_NE(page->FindControl("frame_option_" + std::to_string(before + 2)), nullptr);
    EXPECT_TRUE(page->ChangesPending());

    // A picture is one undo step; an unreadable one is a message and no step.
    const std::string picture = user.Path() + "ä frame.png";
    EXPECT_EQ(page->ExportPicture(picture), ScreenFileStatus::Ok);
    page->SelectFrame(0);
    page->Frames()->CurrentFrame().Clear();
    // Clearing the frame directly adds no step, so the import is the only step.
    EXPECT_EQ(page->ImportPicture(picture), ScreenFileStatus::Ok);
    EXPECT_EQ(page->Editor().UndoSteps(), 1u);
    record.messages.clear();
    EXPECT_EQ(page->ImportPicture(fixtures + "missing.png"), ScreenFileStatus::Unreadable);
    EXPECT_EQ(page->Editor().UndoSteps(), 1u);
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0], "screen_import_failed_text");

    // Exports: an unknown extension writes nothing; the AVI is written.
    record.messages.clear();
    // Refused with a message and no file on disk.
    EXPECT_EQ(page->ExportPicture(user.Path() + "frame.xyz"), ScreenFileStatus::UnknownExtension);
    EXPECT_FALSE(fs::exists(user.Path() + "frame.xyz"));
    EXPECT_EQ(record.messages, std::vector<std::string>{"screen_export_extension_text"});
    EXPECT_EQ(page->ExportVideo(user.Path() + "frames.avi"), ScreenFileStatus::Ok);
    EXPECT_GT(fs::file_size(user.Path() + "frames.avi"), 0u);
}

TEST_F(ScreenPageTest, TheIntervalEditIsBoundedAndStored) {
    struct Case {
        const char* text;
        int stored;
    } cases[] = {{"30", 60}, {"", 100}, {"250", 250}, {"abc", 250}, {"70000", 65535}};
    for (const Case& c : cases) {
        page->SetIntervalText(c.text);
        EXPECT_EQ(keyboard->FrameIntervalTime(), c.stored) << c.text;
        // The edit is rewritten to show the stored value, not the typed text.
        EXPECT_EQ(page->FindControl("frame_interval_time_edit")->GetText(), std::to_string(c.stored)) << c.text;
    }
    // The interval writes are queued jobs; no message after delivery means none of them failed.
    Deliver();
    EXPECT_TRUE(record.messages.empty());
}

TEST_F(ScreenPageTest, TheUploadIsAJobOfTheKeyboardQueueAndItsEndIsReported) {
    page->Frames()->CurrentFrame().At(3, 2) = ScreenPixel{255, 0, 0, 1};
    // The bytes the device should hold, taken before the upload starts.
    const std::vector<uint8_t> expected = page->Frames()->DeviceBytes(false);
    EXPECT_EQ(page->StartUpload(false), ScreenUploadStart::Started);
    EXPECT_TRUE(page->Uploading());
    // A second start is refused at once, nothing more is queued.
    EXPECT_EQ(page->StartUpload(true), ScreenUploadStart::Busy);
    EXPECT_EQ(record.messages, std::vector<std::string>{"screen_upload_busy_text"});
    // So is a write of the interval: refused at once, not queued behind the upload.
    const uint64_t queued = keyboard->WorkQueue().Submitted();
    page->SetIntervalText("300");
    EXPECT_EQ(keyboard->WorkQueue().Submitted(), queued);
    EXPECT_NE(keyboard->FrameIntervalTime(), 300);
    // The second message is the refusal of the interval write.
    EXPECT_EQ(record.messages.size(), 2u);
    Deliver();
    EXPECT_FALSE(page->Uploading());
    EXPECT_EQ(record.uploadsShown, 1);
    EXPECT_EQ(record.uploadEnds, std::vector<bool>{true});
    EXPECT_TRUE(page->LastUpload().Ok());
    EXPECT_GT(record.progressCalls.load(), 0);
    // The simulated screen area must begin with exactly the frame's device bytes.
    const std::vector<uint8_t> screen = sim->ReadArea(SimModel::Keyboard, SimArea::Screen);
    ASSERT_GE(screen.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen.begin()));
    EXPECT_FALSE(page->ChangesPending());  // the frame is saved locally

    // A failing packet: reported, never success; the bracket is closed.
    record.messages.clear();
    SimFault fault;
    fault.kind = SimFaultKind::StatusFF;
    fault.command = 0x21;
    fault.after = 10;
    sim->InjectFault(SimProduct::KeyboardWired, fault);
    // The upload starts normally; the fault only appears once its packets are sent.
    EXPECT_EQ(page->StartUpload(false), ScreenUploadStart::Started);
    Deliver();
    EXPECT_EQ(record.uploadEnds.back(), false);
    EXPECT_EQ(page->LastUpload().failedCommand, 0x21);
    EXPECT_EQ(record.messages, std::vector<std::string>{"upload_erro_text"});
    EXPECT_EQ(sim->Counters(SimModel::Keyboard).depth, 0u);
}

TEST_F(ScreenPageTest, ManyFramesAskFirstAndOnlyThatLinkWaitsLong) {
    DeviceLink other(sim);
    record.other = &other;
    CScreenFrameList& frames = *page->Frames();
    while (frames.Count() < 51) ASSERT_EQ(frames.AddFrame(), 0);

    struct Case {
        int answer;
        ScreenUploadStart start;
    } cases[] = {{0, ScreenUploadStart::NotConfirmed}, {1, ScreenUploadStart::Started}};
    for (const Case& c : cases) {
        record.messages.clear();
        record.answer = c.answer;
        sim->ClearTraffic();
        EXPECT_EQ(page->StartUpload(true), c.start);
        EXPECT_EQ(record.messages, std::vector<std::string>{"message_wait_text"});
        if (c.start != ScreenUploadStart::Started) {
            // A declined upload sends neither command 0x01 nor any data packet.
            EXPECT_EQ(Sent(0x01) + Sent(0x21), 0u);
            continue;
        }
        Deliver();
        EXPECT_TRUE(page->LastUpload().Ok());
        // The keyboard's link was marked long during the upload; the separate link never was.
        EXPECT_TRUE(record.longDuring.load());
        EXPECT_FALSE(record.otherLongDuring.load());
        EXPECT_FALSE(keyboard->CommandLink().LongOperation());  // cleared after
        // 51 frames of 65536 bytes are 3342336 bytes, sent 56 per packet and rounded up: 59685
        // packets.
        EXPECT_EQ(Sent(0x21), (51 * 65536 + 55) / 56);
    }
}

TEST_F(ScreenPageTest, NothingGoesOverTheReceiver) {
    Make(SimProduct::KeyboardReceiver);
    ASSERT_NE(page->Frames(), nullptr);
    // Refused before anything is queued: an error message, no upload dialog, and an idle queue.
    EXPECT_EQ(page->StartUpload(false), ScreenUploadStart::Receiver);
    EXPECT_EQ(record.messages, std::vector<std::string>{"upload_erro_text"});
    EXPECT_EQ(record.uploadsShown, 0);
    EXPECT_TRUE(keyboard->WorkQueue().Idle());
}

}  // namespace
}  // namespace quorix
