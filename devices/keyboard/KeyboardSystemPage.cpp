/*
 * Keeps the keyboard system page's controls in step with a KeyboardSystemStages value. Show writes
 * a value into the option groups, sliders and labels. Notify turns a control event into a new
 * value built from the one last shown. Change shows a value that differs and passes it to
 * onChange_. showing_ makes Notify ignore the events that Show's own control updates may raise.
 * Controls are found by name under root_, and any missing one is skipped.
 */
#include "devices/keyboard/KeyboardSystemPage.h"

#include "ui/Controls.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <charconv>

namespace quorix {

using namespace kb_controls;

namespace {

constexpr int kOptionCount = 4;
constexpr int kDefaultKeyShakeMax = 255;

int OptionIndex(const std::string& name, std::string_view prefix) {
    // Accepts the prefix plus exactly one digit from 0 to 3: prefix + "2" gives 2, while prefix +
    // "7" or prefix + "12" gives -1.
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const int i = name.back() - '0';
    return i >= 0 && i < kOptionCount ? i : -1;
}

}  // namespace

std::string RepeatDelayText(int option) {
    option = std::clamp(option, 0, kOptionCount - 1);
    // Option 0 to 3 maps to 250 to 1000 ms: option 2 gives 750ms. Values outside the range are
    // clamped first.
    return CResourceManager::GetInstance().GetText("Repeat_Delay_Time") + std::to_string(option * 250 + 250) + "ms";
}

// Value 0 shows "3 ms" and 10 shows "33 ms".
std::string KeyShakeText(int value) { return std::to_string(value * 3 + 3) + " ms"; }

int KeyShakeFromText(const std::string& text, int max) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && *begin == ' ') ++begin;
    // from_chars takes only a leading integer and ignores the rest, so "12ab" gives 12. Text with
    // no leading number, or one too large to parse, gives 0.
    if (std::from_chars(begin, end, value).ec != std::errc()) value = 0;
    // The result is clamped to 0..max, and a negative max acts as 0: "  -5" gives 0.
    return int(std::clamp<long long>(value, 0, std::max(max, 0)));
}

CControlUI* CKeyboardSystemPage::Find(const std::string& name) const {
    return root_ ? root_->FindControl(name) : nullptr;
}

int CKeyboardSystemPage::KeyShakeMax() const {
    auto* slider = dynamic_cast<CSliderUI*>(Find(kKeyShakeSlider));
    // Without the slider, 255 is the bound.
    return slider ? slider->GetMaxValue() : kDefaultKeyShakeMax;
}

void CKeyboardSystemPage::Show(const KeyboardSystemStages& s) {
    shown_ = s;
    showing_ = true;
    auto select = [&](const std::string& name, bool on) {
        if (auto* o = dynamic_cast<COptionUI*>(Find(name)); o && o->IsSelected() != on) o->Selected(on, false);
    };
    // Out-of-range indexes show option 0, but shown_ keeps the raw value.
    const int polling = s.pollingRate < kOptionCount ? s.pollingRate : 0;
    const int delay = s.repeatDelay < kOptionCount ? s.repeatDelay : 0;
    for (int i = 0; i < kOptionCount; ++i) {
        select(kPollingRatePrefix + std::to_string(i), i == polling);
        select(kRepeatDelayPrefix + std::to_string(i), i == delay);
    }
    if (CControlUI* label = Find(kRepeatDelayLabel)) label->SetText(RepeatDelayText(delay));
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(kRepeatRateSlider))) slider->SetValue(s.repeat);
    if (CControlUI* input = Find(kRepeatInput)) {
        input->SetText("");
        input->SetToolTip("Repeat_input_text");
    }
    select(kWinLock, s.winFlag != 0);
    select(kWFlag, s.wFlag != 0);
    select(kSixKeyFlag, s.key6Flag != 0);
    // A key shake above the slider's maximum is shown as that maximum; shown_ still holds the
    // larger value.
    const int shake = std::min<int>(s.keyShake, KeyShakeMax());
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(kKeyShakeSlider))) slider->SetValue(shake);
    if (CControlUI* edit = Find(kKeyShakeEdit)) edit->SetText(std::to_string(shake));
    if (CControlUI* text = Find(kKeyShakeText)) text->SetText(KeyShakeText(shake));
    showing_ = false;
}

void CKeyboardSystemPage::ShowStatus(const std::string& key) {
    if (CControlUI* status = Find(kStatusText)) status->SetText(key);
}

void CKeyboardSystemPage::Change(const KeyboardSystemStages& stages) {
    // An equal value neither redraws nor notifies.
    if (stages == shown_) return;
    Show(stages);
    if (onChange_) onChange_(stages);
}

void CKeyboardSystemPage::Notify(TNotifyUI& msg) {
    if (showing_ || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    // Starts from shown_, so only the field the event touches changes.
    KeyboardSystemStages s = shown_;
    if (type == "selectchanged") {
        auto selected = [&] {
            auto* o = dynamic_cast<COptionUI*>(msg.pSender);
            return o && o->IsSelected();
        };
        if (int i = OptionIndex(name, kPollingRatePrefix); i >= 0) {
            // Only the newly selected option sets the index; the deselect event of the other
            // option leaves the value as it is.
            if (selected()) s.pollingRate = uint16_t(i);
        } else if (int d = OptionIndex(name, kRepeatDelayPrefix); d >= 0) {
            if (selected()) s.repeatDelay = uint16_t(d);
        } else if (name == kWinLock) {
            s.winFlag = selected() ? 1 : 0;
        } else if (name == kWFlag) {
            s.wFlag = selected() ? 1 : 0;
        } else if (name == kSixKeyFlag) {
            s.key6Flag = selected() ? 1 : 0;
        } else {
            return;
        }
    } else if (type == "valuechanged") {
        auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
        if (!slider) return;
        // A negative slider value is stored as 0.
        if (name == kRepeatRateSlider) s.repeat = uint16_t(std::max(slider->GetValue(), 0));
        else if (name == kKeyShakeSlider) s.keyShake = uint16_t(std::clamp(slider->GetValue(), 0, KeyShakeMax()));
        else return;
    } else if (type == "killfocus" || type == "return") {
        if (name != kKeyShakeEdit) return;
        // The typed text is parsed and clamped to the slider's maximum.
        s.keyShake = uint16_t(KeyShakeFromText(msg.pSender->GetText(), KeyShakeMax()));
        // E.g. "abc" gives 0 while 0 is shown, or 999 clamps to a maximum that is already shown.
        // Change would return without redrawing here, so the edit would keep the typed text.
        if (s == shown_) {
            Show(s);  // an edit beyond the slider shows the value actually used
            return;
        }
    } else {
        return;
    }
    // Shows the new value and reports it only when it differs from the one shown.
    Change(s);
}

}  // namespace quorix
