#pragma once
// The keyboard screen upload dialog: shown modally while the keyboard's work queue sends the
// frames. The main window hands it the uploading thread's progress (0x0C17 becomes
// kMsgScreenUploadPercent with the same bytes sent and total); at 100 % it shows page 2 and
// closes itself 1000 ms later by a timer. Cancel asks the upload to stop; the upload's end
// (EndScreenUploadDialog) closes it at once when it failed.

#include "ui/WindowImplBase.h"

#include <functional>
#include <string>

namespace quorix {

inline constexpr unsigned kScreenDialogCloseMs = 1000;
inline constexpr unsigned kScreenDialogCloseTimer = 1;
// To the dialog: the upload ended (wParam 1 done, 0 failed or cancelled).
inline constexpr unsigned kMsgScreenUploadEnded = 0x0C19;

class CUpgradeScreenDialog : public WindowImplBase {
public:
    std::string GetSkinFile() override { return "msgScreen.xml"; }
    std::string GetWindowClassName() const override { return "UpgradeScreenDialog"; }

    // Page 0 preparing, 1 percent and bar, 2 done.
    void SetPage(int page);
    int Page() const;
    void SetDPI(int dpi);
    void SetCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    // (value, maximum) as the uploading thread counts it.
    void ShowProgress(uint64_t value, uint64_t maximum);
    int Percent() const { return percent_; }
    void Ended(bool ok);

    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
    void OnFinalMessage() override;

private:
    std::function<void()> cancel_;
    int percent_ = -1;
    bool closing_ = false;
};

// Shows the dialog modally over parent until it closes; cancel stops the upload.
void ShowScreenUploadDialog(WindowHandle parent, int dpi, std::function<void()> cancel);
// The upload ended: done lets the dialog finish at 100 %, anything else closes it.
void EndScreenUploadDialog(bool ok);
// The dialog being shown, or kNoWindow (UI thread).
WindowHandle GetScreenUploadDialog();

}  // namespace quorix
