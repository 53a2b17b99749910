#pragma once
// Two controls the description files can name for the music lighting. CAudioRecordUI
// ("AudioRecord") draws a bar graph of 500 values on its background: value i at x = 2i (while
// inside the control), one pixel wide, from height − value × height / 8192 down to the bottom,
// in black. It starts with 0, 1, … 255 and zeros; nothing gives it others yet.
// CChartViewUI keeps its attributes only (the music lighting does not use it).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/PaintLayers.h"

namespace quorix {

class CAudioRecordUI : public CLabelUI {
public:
    static constexpr size_t kValues = 500;
    CAudioRecordUI();
    ~CAudioRecordUI() override;
    std::string GetClass() const override { return "AudioRecord"; }
    void CreatePeer(ControlPeer* parentPeer) override;
    const std::array<int32_t, kValues>& Values() const { return values_; }
    // The bars for a control of this size (pixels), in the control's coordinates.
    std::vector<UiPaintLayer> Bars(int width, int height) const;

private:
    std::array<int32_t, kValues> values_{};
};

class CChartViewUI : public CControlUI {
public:
    std::string GetClass() const override { return "ChartView"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    // "view", "shadowimage", "shadowimageheight", "pillarimage", "pillarimagewidth",
    // "showhtml", "showtext", "font": as the description gave them.
    const std::map<std::string, std::string, std::less<>>& ChartAttributes() const { return attributes_; }

private:
    std::map<std::string, std::string, std::less<>> attributes_;
};

// Registers both with the control factory ("CAudioRecordUI", "CChartViewUI").
void RegisterAudioControls();

}  // namespace quorix
