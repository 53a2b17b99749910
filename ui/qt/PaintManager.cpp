/*
 * Holds the Qt side of the paint manager: a root control tree, notification listeners, per-control
 * timers, fonts and a DPI scale. Each manager registers itself in a process-wide list when built
 * and leaves it when destroyed, which lets SetAllDPI reach every live one. Timers are QTimer
 * objects keyed by control and id, and each calls its control's DoEvent with a Timer event.
 * DestroyRoot replaces the whole timer set along with the tree. Font and DPI changes take effect
 * by re-syncing the peer of every control in the tree.
 */
#include "ui/PaintManager.h"

#include "ui/Container.h"
#include "ui/qt/Peer.h"

#include <QTimer>
#include <algorithm>
#include <map>

namespace quorix {

// Owns each QTimer in the map, so replacing the set deletes all of them.
struct PaintManagerTimers {
    std::map<std::pair<CControlUI*, unsigned>, QTimer*> timers;
    ~PaintManagerTimers() {
        for (auto& [key, timer] : timers) delete timer;
    }
};

namespace {
std::vector<CPaintManagerUI*>& LiveManagers() {
    static std::vector<CPaintManagerUI*> managers;
    return managers;
}
}  // namespace

CPaintManagerUI::CPaintManagerUI() : timers_(std::make_unique<PaintManagerTimers>()) {
    LiveManagers().push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
    DestroyRoot();
    auto& all = LiveManagers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<CPaintManagerUI*>& CPaintManagerUI::Managers() { return LiveManagers(); }

void CPaintManagerUI::AttachDialog(CControlUI* root) {
    // Any previous tree is deleted, with its timers and groups, before the new root is taken; a
    // null root leaves the manager empty.
    DestroyRoot();
    root_ = root;
    if (root_) root_->SetManager(this, nullptr);
}

void CPaintManagerUI::DestroyRoot() {
    // root_ is cleared before the delete, so destructors that reach this manager see no root.
    CControlUI* root = root_;
    root_ = nullptr;
    delete root;
    // A fresh set deletes every old timer, so none of them fires into the deleted tree.
    timers_ = std::make_unique<PaintManagerTimers>();
    groups_.clear();
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
    return root_ ? root_->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) {
    if (!parent) return nullptr;
    // For a container, searches each child's subtree but not the parent itself; any other control
    // is searched directly.
    if (CContainerUI* box = parent->AsContainer()) {
        for (int i = 0; i < box->GetCount(); ++i)
            if (CControlUI* found = box->GetItemAt(i)->FindControl(name)) return found;
        return nullptr;
    }
    return parent->FindControl(name);
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Adding the same listener twice keeps one entry, so it is notified once.
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::string_view type, WParam wParam, LParam lParam) {
    TNotifyUI msg{std::string(type), control, wParam, lParam};
    // A listener may remove another one while we walk: walk a copy.
    std::vector<INotifyUI*> listeners = notifiers_;
    // Listeners run in the order they were added.
    for (INotifyUI* n : listeners) n->Notify(msg);
}

void CPaintManagerUI::RemoveFromGroups(CControlUI* control) {
    for (auto& [name, members] : groups_)
        members.erase(std::remove(members.begin(), members.end(), control), members.end());
}

// Calling again with the same control and id restarts the existing timer at the new interval
// instead of adding a second one.
bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned elapseMs) {
    if (!control) return false;
    auto key = std::make_pair(control, id);
    QTimer*& timer = timers_->timers[key];
    if (!timer) {
        timer = new QTimer;
        // The timer has no parent and its handler keeps the control pointer; it stops only through
        // KillTimer, KillTimers or DestroyRoot.
        QObject::connect(timer, &QTimer::timeout, [control, id] {
            TEventUI event{UiEventType::Timer, id, 0};
            control->DoEvent(event);
        });
    }
    timer->start(static_cast<int>(elapseMs));
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
    auto it = timers_->timers.find({control, id});
    if (it == timers_->timers.end()) return false;
    it->second->stop();
    it->second->deleteLater();  // we may be inside its timeout
    // Erased now, so a later SetTimer with the same key creates a new timer.
    timers_->timers.erase(it);
    return true;
}

bool CPaintManagerUI::HasTimer(const CControlUI* control) const {
    if (!timers_) return false;
    for (const auto& [key, timer] : timers_->timers)
        if (key.first == control && timer->isActive()) return true;
    return false;
}

std::vector<CPaintManagerUI::RunningTimer> CPaintManagerUI::RunningTimers() const {
    std::vector<RunningTimer> running;
    if (!timers_) return running;
    for (const auto& [key, timer] : timers_->timers)
        if (timer->isActive()) running.push_back({key.first, key.second, unsigned(timer->interval())});
    return running;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
    if (!timers_) return;
    for (auto it = timers_->timers.begin(); it != timers_->timers.end();) {
        if (it->first.first == control) {
            it->second->stop();
            it->second->deleteLater();
            it = timers_->timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllFonts() {
    fonts_.clear();
    ApplyFontsToTree();
}

void CPaintManagerUI::AddFont(int id, std::string face, int size, bool bold, bool underline, bool italic, bool) {
    fonts_[id] = TFontInfo{std::move(face), size, bold, underline, italic};
    ApplyFontsToTree();
}

void CPaintManagerUI::SetDefaultFont(std::string face, int size, bool bold, bool underline, bool italic, bool) {
    defaultFont_ = TFontInfo{std::move(face), size, bold, underline, italic};
    ApplyFontsToTree();
}

const TFontInfo* CPaintManagerUI::GetFont(int id) const {
    auto it = fonts_.find(id);
    if (it != fonts_.end()) return &it->second;
    // Unknown ids fall back to the default font, except that a negative id with no default face
    // gives null; any non-negative id always gets a font.
    return defaultFont_.face.empty() && id < 0 ? nullptr : &defaultFont_;
}

namespace {
// Re-syncs a control's peer and then, depth first, every descendant's, which reapplies fonts and
// state.
void SyncTree(CControlUI* c) {
    if (!c) return;
    c->SyncPeer();
    if (CContainerUI* box = c->AsContainer())
        for (int i = 0; i < box->GetCount(); ++i) SyncTree(box->GetItemAt(i));
}
}  // namespace

void CPaintManagerUI::ApplyFontsToTree() { SyncTree(root_); }

void CPaintManagerUI::SetDPI(int dpi) {
    if (dpi <= 0) return;
    // Scale is a percentage of 96 DPI, so 144 gives 150 and 120 gives 125; integer division
    // truncates, so 100 gives 104. A non-positive dpi is ignored.
    scale_ = dpi * 100 / 96;
    ResetDPIAssets();
}

void CPaintManagerUI::SetAllDPI(int dpi) {
    for (CPaintManagerUI* m : LiveManagers()) m->SetDPI(dpi);
}

void CPaintManagerUI::ResetDPIAssets() {
    ApplyFontsToTree();
    Relayout();
}

void CPaintManagerUI::Relayout() {
    if (root_) root_->NeedUpdate();
}

void CPaintManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
    if (name == "size") {
        // size uses the rect's first two numbers as the initial width and height; caption uses
        // only its fourth; other names are ignored.
        UiRect rc = ui_attr::ParseRect(value);
        SetInitSize(rc.left, rc.top);
    } else if (name == "caption") {
        SetCaptionHeight(ui_attr::ParseRect(value).bottom);
    }
}

}  // namespace quorix
