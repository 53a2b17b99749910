/*
 * Drives one update-list row from its state. A table maps each of the nine states to a text key
 * and to whether the progress bar, the done icon and the option are shown or enabled, and SetState
 * applies that look to the sub-controls. The setters keep the shown text and the record in step.
 * Sub-controls are looked up by name on each call, so a row not yet built only updates its record.
 */
#include "app/UpdateInfoListItemUI.h"

#include <array>
#include <cstdio>

#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"

namespace quorix {

namespace {

// Indexed by state in update_item order. kChecking and kCurrent reset the option's colours; only
// the two need-update states and kFailed leave the option enabled; only downloading and updating
// show progress; only kDownloaded shows the done icon.
constexpr std::array<UpdateItemLook, update_item::kStateCount> kLooks = {{
    {"LessUpdateText", false, false, false, true},
    {"NeedUpdateText", false, false, true, false},
    {"NeedUpdateText", false, false, true, false},
    {"DownloadWaitText", false, false, false, false},
    {"DownloadIngText", true, false, false, false},
    {"DownloadOkText", false, true, false, false},
    {"UpdateIngText", true, false, false, false},
    {"UpdateOkText", false, false, false, true},
    {"UpdateFailText", false, false, true, false},
}};

}  // namespace

const UpdateItemLook& UpdateItemLookOf(int state) {
    // Any state outside 0–8 gets the failed look; for example, 9 shows UpdateFailText.
    if (state < 0 || state >= update_item::kStateCount) return kLooks[update_item::kFailed];
    return kLooks[size_t(state)];
}

CUpdateInfoListItemUI::CUpdateInfoListItemUI() { SetFixedHeight(kItemHeight); }

bool CUpdateInfoListItemUI::Build() {
    // A second call keeps the existing children instead of adding the description again.
    if (GetCount() > 0) return true;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(kDescriptionFile);
    if (!content) return false;
    Add(content);
    SetFixedHeight(kItemHeight);
    return true;
}

CControlUI* CUpdateInfoListItemUI::Sub(const char* name) const {
    return CPaintManagerUI::FindSubControlByName(const_cast<CUpdateInfoListItemUI*>(this), name);
}

COptionUI* CUpdateInfoListItemUI::Option() const { return dynamic_cast<COptionUI*>(Sub("check_name_select")); }

void CUpdateInfoListItemUI::SetState(int state) {
    // The first call always applies its look, since state_ starts at -1; repeating a state does
    // not reapply the colours.
    if (state == state_) return;
    state_ = state;
    const UpdateItemLook& look = UpdateItemLookOf(state);
    if (CControlUI* text = Sub("update_status_text")) text->SetText(look.textKey);
    if (CControlUI* progress = Sub("update_status_ing")) progress->SetVisible(look.progressVisible);
    if (CControlUI* done = Sub("update_status_ok")) done->SetVisible(look.doneIconVisible);
    if (COptionUI* option = Option()) {
        option->SetEnabled(look.optionEnabled);
        if (look.coloursReset) {
            option->SetAttribute("hottextcolor", "#00000000");
            option->SetAttribute("selectedtextcolor", "#00000000");
            option->SetAttribute("disabledtextcolor", "#FF666666");
        }
    }
}

void CUpdateInfoListItemUI::SetEntryName(std::string name) {
    if (COptionUI* option = Option()) option->SetText(name);
    record_.name = std::move(name);
}

void CUpdateInfoListItemUI::SetNewRevision(std::string revision) {
    if (CControlUI* label = Sub("updateRev")) {
        label->SetVisible(!revision.empty());
        label->SetText(revision);
    }
    record_.revision = std::move(revision);
}

std::string CUpdateInfoListItemUI::NewRevision() const { return record_.revision; }

void CUpdateInfoListItemUI::SetOldRevision(std::string revision) {
    if (CControlUI* label = Sub("OldRev")) label->SetText(revision);
    record_.currentRevision = std::move(revision);
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
    char text[24];
    // The percent sign is passed as an argument, so the format needs no escaped percent; 42 gives
    // "42%".
    std::snprintf(text, sizeof(text), "%d%s", percent, "%");
    if (CControlUI* label = Sub("update_progress_value")) label->SetText(text);
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::ContextMenu && GetManager()) {
        // The context click becomes a "menu" notification and is not passed on, so the list never
        // receives it.
        GetManager()->SendNotify(this, "menu", event.wParam, event.lParam);
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

void RegisterUpdateInfoListItem() {
    CControlFactory::GetInstance().RegistControl("CUpdateInfoListItemUI", [] { return new CUpdateInfoListItemUI(); });
}

}  // namespace quorix
