#include "app/MainWnd.h"

#include <cstdio>

#include "app/AppName.h"
#include "app/RegisteredMessages.h"
#include "app/WorkToolReply.h"
#include "platform/DebugSink.h"
#include "ui/Application.h"
#include "ui/WindowMessages.h"

namespace quorix {

namespace {

// The hook messages carry the address of an in-process record in lParam. A copy from the
// bus comes from another process, so it never carries one.
bool CarriesRecordAddress(uint32_t id) { return id >= WM_HOOK_KEY_SINGLEKEY_MSG && id <= WM_HOOK_MOU_MSMACRO_MSG; }

constexpr const char* kPlaceholderSkin = R"(<Window size="800,572" caption="0,0,0,40">
  <VerticalLayout name="main_root" bkcolor="#FF15171C">
    <Label name="main_title" height="40" text="Quorix Q100-RGB-PRO" textcolor="#FFE4E6EB"/>
    <Control/>
  </VerticalLayout>
</Window>)";

}  // namespace

CMainWnd::CMainWnd(MessageBus bus) : bus_(std::move(bus)) {}

CMainWnd::~CMainWnd() {
    if (endpoint_) endpoint_->Close();
}

std::string CMainWnd::GetSkinFile() { return kPlaceholderSkin; }

void CMainWnd::InitWindow() {
    DebugOutput("InitWindow");
    window_ = GetHWND();
    endpoint_ = std::make_unique<BusEndpoint>(bus_.Directory(), GetTitle(), MainWindowBusAcceptList(),
                                              [this](const BusMessage& m) { return OnBusMessage(m); });
    if (!bus_.Usable() || !endpoint_->Open()) DebugOutput("the main window is not reachable on the message bus");
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == "windowinit") {
        // Hidden until the first device discovery pass is over; until discovery exists, the
        // instance message it would post is posted here.
        ShowWindow(false);
        PostMessage(GetHWND(), UWM_INSTANCE_MSG, 0, 0);
    }
}

int64_t CMainWnd::OnBusMessage(const BusMessage& message) {
    const uint32_t id = RegisterWindowMessage(message.name);
    const WindowHandle window = window_;
    if (id == 0 || window == kNoWindow) return 0;
    const LParam lParam = CarriesRecordAddress(id) ? 0 : static_cast<LParam>(message.lParam);
    const WParam wParam = static_cast<WParam>(message.wParam);
    if (message.wantsReply) return SendMessage(window, id, wParam, lParam);
    return PostMessage(window, id, wParam, lParam) ? 1 : 0;
}

void CMainWnd::OnInstanceMessage(unsigned msg, WParam wParam, LParam lParam) {
    char text[96];
    std::snprintf(text, sizeof(text), "软件标示 %d，%xd%xd", static_cast<int>(msg), static_cast<unsigned>(wParam),
                  static_cast<unsigned>(lParam));
    DebugOutput(text);
    ShowWindow(true);
    BringToFront();
}

LResult CMainWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    handled = false;
    if (msg == UWM_INSTANCE_MSG) {
        handled = true;
        OnInstanceMessage(msg, wParam, lParam);
        return 1;
    }
    if (msg == UWM_WORKTOOL_QUERY_MSG) {
        handled = true;
        return SendWorkToolReply(bus_, GetTitle()) ? 1 : 0;
    }
    if (msg == ui_msg::kDestroy) {
        window_ = kNoWindow;
        if (endpoint_) endpoint_->Close();
        CUiApplication::PostQuitMessage(0);
    }
    return 0;
}

}  // namespace quorix
