#pragma once
// The system-settings controls of the keyboard page: polling rate, repeat delay and rate,
// the Win lock, W and six-key flags and the key-shake time. The page shows a
// KeyboardSystemStages; a change by the user becomes a new one that goes to the change
// handler (the device writes the record and saves the profile).

#include "profiles/ProfileRecords.h"
#include "ui/PaintManager.h"

#include <functional>
#include <string>

namespace quorix {

class CControlUI;

namespace kb_controls {
inline constexpr const char* kPollingRatePrefix = "polling_rate_option_";
inline constexpr const char* kRepeatDelayPrefix = "repeat_delay_check_";
inline constexpr const char* kRepeatDelayLabel = "repeat_delay_time_label1";
inline constexpr const char* kRepeatRateSlider = "repeat_rate_slider";
inline constexpr const char* kRepeatInput = "repeat_input_richedit";
inline constexpr const char* kWinLock = "winlockflag_option";
inline constexpr const char* kWFlag = "wflag_option";
inline constexpr const char* kSixKeyFlag = "6flag_option";
inline constexpr const char* kKeyShakeSlider = "key_shake_slider";
inline constexpr const char* kKeyShakeEdit = "key_shake_edit";
inline constexpr const char* kKeyShakeText = "key_shake_text";
inline constexpr const char* kStatusText = "kb_settings_status_text";
}  // namespace kb_controls

// "Repeat_Delay_Time" text followed by (option x 250 + 250) and "ms".
std::string RepeatDelayText(int option);
// value x 3 + 3 followed by " ms".
std::string KeyShakeText(int value);
// The key-shake value an edit text stands for: empty or negative 0, at most `max`.
int KeyShakeFromText(const std::string& text, int max);

class CKeyboardSystemPage : public INotifyUI {
public:
    using ChangeHandler = std::function<void(const KeyboardSystemStages&)>;

    // root: the device page (controls are found by name; missing ones are skipped).
    explicit CKeyboardSystemPage(CControlUI* root) : root_(root) {}
    void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }

    // Shows `stages` (no change notification goes out).
    void Show(const KeyboardSystemStages& stages);
    const KeyboardSystemStages& Shown() const { return shown_; }
    // Shows the outcome of the last write: "" or a language key.
    void ShowStatus(const std::string& key);

    void Notify(TNotifyUI& msg) override;

private:
    CControlUI* Find(const std::string& name) const;
    int KeyShakeMax() const;
    void Change(const KeyboardSystemStages& stages);

    CControlUI* root_;
    ChangeHandler onChange_;
    KeyboardSystemStages shown_;
    bool showing_ = false;
};

}  // namespace quorix
