// The bar graph control of the music lighting and the chart control's attributes.

#include "editors/audio/AudioRecordUI.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(AudioRecordUI, BarsOfTheStartingValuesStandAtEveryOtherPixel) {
    CAudioRecordUI bars;
    EXPECT_EQ(bars.GetClass(), "AudioRecord");
    EXPECT_EQ(bars.Values()[255], 255);
    EXPECT_EQ(bars.Values()[256], 0);
    // 256 high: value v reaches up v × 256 / 8192 pixels, down to the bottom minus one.
    const std::vector<UiPaintLayer> all = bars.Bars(1000, 256);
    auto at = [&](int x) -> const UiPaintLayer* {
        for (const UiPaintLayer& l : all)
            if (l.rect.left == x) return &l;
        return nullptr;
    };
    ASSERT_NE(at(128), nullptr);  // value 64
    EXPECT_EQ(at(128)->rect, (UiRect{128, 254, 129, 255}));
    ASSERT_NE(at(510), nullptr);  // value 255
    EXPECT_EQ(at(510)->rect, (UiRect{510, 249, 511, 255}));
    EXPECT_EQ(at(510)->colour, 0xFF000000u);
    EXPECT_EQ(at(511), nullptr);  // odd columns stay empty
    EXPECT_EQ(at(512), nullptr);  // value 256 onwards is 0
    // Only what fits in the control.
    for (const UiPaintLayer& l : bars.Bars(300, 256)) EXPECT_LT(l.rect.left, 300);
}

TEST(ChartViewUI, KeepsItsAttributes) {
    CChartViewUI chart;
    chart.SetAttribute("view", "histpgram");
    chart.SetAttribute("pillarimagewidth", "6");
    chart.SetAttribute("name", "chart");
    EXPECT_EQ(chart.ChartAttributes().at("view"), "histpgram");
    EXPECT_EQ(chart.ChartAttributes().at("pillarimagewidth"), "6");
    EXPECT_EQ(chart.ChartAttributes().count("name"), 0u);
    EXPECT_EQ(chart.GetName(), "chart");
}

}  // namespace
}  // namespace quorix
