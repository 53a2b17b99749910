#include "editors/audio/AudioRecordUI.h"

#include "editors/audio/AudioFft.h"
#include "ui/ControlFactory.h"

namespace quorix {

CAudioRecordUI::CAudioRecordUI() {
    for (int i = 0; i < 256; ++i) values_[size_t(i)] = i;
}

CAudioRecordUI::~CAudioRecordUI() { DetachPaintLayers(this); }

void CAudioRecordUI::CreatePeer(ControlPeer* parentPeer) {
    const bool had = Peer() != nullptr;
    CLabelUI::CreatePeer(parentPeer);
    if (had) return;
    AttachPaintLayers(this, [this] {
        const UiRect pos = GetPos();
        return Bars(pos.right - pos.left, pos.bottom - pos.top);
    });
}

std::vector<UiPaintLayer> CAudioRecordUI::Bars(int width, int height) const {
    std::vector<UiPaintLayer> bars;
    for (size_t i = 0; i < kValues && int(2 * i) < width; ++i) {
        const int x = int(2 * i);
        const int top = height - int(int64_t(values_[i]) * height / kSpectrumMax);
        const int bottom = height - 1;
        if (top >= bottom) continue;  // nothing to draw for this value
        bars.push_back({UiPaintLayer::Fill, UiRect{x, top, x + 1, bottom}, {}, 0xFF000000u, 255});
    }
    return bars;
}

void CChartViewUI::SetAttribute(std::string_view name, std::string_view value) {
    static constexpr std::string_view kOwn[] = {"view",          "shadowimage", "shadowimageheight", "pillarimage",
                                                "pillarimagewidth", "showhtml", "showtext",          "font"};
    for (std::string_view own : kOwn) {
        if (name == own) {
            attributes_[std::string(name)] = std::string(value);
            return;
        }
    }
    CControlUI::SetAttribute(name, value);
}

void RegisterAudioControls() {
    CControlFactory& factory = CControlFactory::GetInstance();
    factory.RegistControl("CAudioRecordUI", [] { return new CAudioRecordUI; });
    factory.RegistControl("CChartViewUI", [] { return new CChartViewUI; });
}

}  // namespace quorix
