/*
 * Holds the one process-wide skin-changed observer and paints a broadcast choice onto a window's
 * root control.
 */
#include "app/SkinChanged.h"

#include "ui/PaintManager.h"

namespace quorix {

SkinChangedObserver& GetSkinChangedObserver() {
    // A function-local static, so it is built on the first call and lives until the program ends.
    static SkinChangedObserver observer;
    return observer;
}

void ResetSkinChangedObserver() { GetSkinChangedObserver().RemoveAllReceivers(); }

bool ApplySkinChanged(CPaintManagerUI& manager, const SkinChangedParam& param) {
    CControlUI* root = manager.FindControl("root");
    if (!root) return false;
    if (param.bColor) {
        root->SetBkColor(param.color);
        root->SetBkImage("");
    } else {
        root->SetBkColor(0);
        root->SetBkImage(param.bgimage);
    }
    return true;
}

}  // namespace quorix
