#pragma once
// One row of the settings window's update list: the entry's name (an option that chooses it
// for an update), the new and the current revision, the state text, a progress value and a
// done icon. Built from XML/CustomControlXML/device_Update_list_item.xml.

#include "ui/List.h"

#include <string>

namespace quorix {

class COptionUI;

// Update item states.
namespace update_item {
constexpr int kChecking = 0;      // not known yet
constexpr int kNeedUpdate = 1;    // 1 and 2: an update is available
constexpr int kNeedUpdate2 = 2;
constexpr int kDownloadWait = 3;  // chosen, waiting for the updater
constexpr int kDownloading = 4;
constexpr int kDownloaded = 5;
constexpr int kUpdating = 6;
constexpr int kCurrent = 7;       // up to date
constexpr int kFailed = 8;
constexpr int kStateCount = 9;
}  // namespace update_item

// How an item looks in a state.
struct UpdateItemLook {
    const char* textKey;
    bool progressVisible;
    bool doneIconVisible;
    bool optionEnabled;
    bool coloursReset;  // the option's text colours back to plain, disabled text #FF666666
};
// The look of a state 0–8 (state 8's for anything else).
const UpdateItemLook& UpdateItemLookOf(int state);

// What an item stands for.
struct UpdateItemRecord {
    std::string name;         // "KB", "MS", "AP"
    int version = 0;          // the entry's number
    std::string revision;     // the revision as shown ("V0112")
    std::string currentRevision;
    std::string text;
    std::string userData;
    std::string localPath;    // where the updater leaves the package; never opened here
};

class CUpdateInfoListItemUI : public CListContainerElementUI {
public:
    static constexpr const char* kDescriptionFile = "XML/CustomControlXML/device_Update_list_item.xml";
    static constexpr int kItemHeight = 50;

    CUpdateInfoListItemUI();
    std::string GetClass() const override { return "UpdateInfoListItem"; }
    // Builds the sub-controls from the description file; false when it cannot be built.
    bool Build();

    int State() const { return state_; }
    // Shows the state's look; setting the state it already has does nothing.
    void SetState(int state);

    // The name on the option, the new revision ("updateRev", hidden while empty) and the
    // current one ("OldRev").
    void SetEntryName(std::string name);
    void SetNewRevision(std::string revision);
    std::string NewRevision() const;
    void SetOldRevision(std::string revision);
    // The progress label: percent followed by "%".
    void SetProgress(int percent);

    COptionUI* Option() const;
    UpdateItemRecord& Record() { return record_; }
    const UpdateItemRecord& Record() const { return record_; }

    // A context click sends "menu" (screen x, y); clicks and double clicks go to the list.
    void DoEvent(TEventUI& event) override;

private:
    CControlUI* Sub(const char* name) const;

    int state_ = -1;
    UpdateItemRecord record_;
};

// Registers "CUpdateInfoListItemUI" with the control factory (an item built by name is empty
// until Build).
void RegisterUpdateInfoListItem();

}  // namespace quorix
