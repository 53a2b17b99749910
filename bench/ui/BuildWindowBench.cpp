// Building a 500-control window from its description: time, and memory per control.
#include "ui/Application.h"
#include "ui/Container.h"
#include "ui/WindowImplBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>

using namespace quorix;

namespace {

// Builds a window description with exactly `controls` elements counted: the Window and root layout
// count as 2, each row's HorizontalLayout as 1 and each child as 1. For 500, 45 full rows reach 2
// + 45 × 11 = 497, so a 46th row adds its layout and two children to end at 500.
std::string MakeXml(int controls) {
    // Rows of ten: buttons, options in a group, labels, sliders and edits, like a device page.
    std::string xml = R"(<Window size="800,572"><VerticalLayout name="root" vscrollbar="true">)";
    int made = 2;
    for (int row = 0; made < controls; ++row) {
        xml += "<HorizontalLayout height=\"28\" childpadding=\"4\">";
        ++made;
        for (int i = 0; i < 10 && made < controls; ++i, ++made) {
            std::string n = std::to_string(row * 10 + i);
            // Cycles the five kinds by column, and n = row * 10 + i keeps every name unique.
            switch (i % 5) {
            case 0: xml += "<Button name=\"key_" + n + "\" text=\"K" + n + "\" width=\"40\" hotbkcolor=\"#FF333333\"/>"; break;
            case 1: xml += "<Option name=\"opt_" + n + "\" group=\"g\" text=\"O\" width=\"40\"/>"; break;
            case 2: xml += "<Label name=\"lbl_" + n + "\" text=\"label_text\"/>"; break;
            case 3: xml += "<Slider name=\"sl_" + n + "\" min=\"0\" max=\"100\" width=\"80\"/>"; break;
            default: xml += "<Edit name=\"ed_" + n + "\" width=\"60\"/>"; break;
            }
        }
        xml += "</HorizontalLayout>";
    }
    xml += "</VerticalLayout></Window>";
    return xml;
}

class BenchWindow : public WindowImplBase {
public:
    explicit BenchWindow(const std::string& xml) : xml_(xml) {}
    std::string GetSkinFile() override { return xml_; }
    std::string GetWindowClassName() const override { return "BenchWnd"; }

private:
    // A reference, so the string passed in must outlive the window, as the benchmark's local xml
    // does.
    const std::string& xml_;
};

// Counts this control plus, recursively, every child of each container beneath it.
int CountControls(CControlUI* c) {
    int n = 1;
    if (CContainerUI* box = c->AsContainer())
        for (int i = 0; i < box->GetCount(); ++i) n += CountControls(box->GetItemAt(i));
    return n;
}

// The platform variable is set before the application exists and is left alone if already set;
// argc and argv are static so they live as long as the single application made on the first call.
CUiApplication& App() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    static CUiApplication app(argc, argv, "quorix-bench");
    return app;
}

void BM_Build500ControlWindow(benchmark::State& state) {
    App();
    const std::string xml = MakeXml(500);
    int controls = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // Heap bytes in use (glibc) before the build; the difference after Create, read with
        // timing paused, is what the window allocated. Only the last round's figures reach the
        // counters.
        size_t before = mallinfo2().uordblks;
        auto window = std::make_unique<BenchWindow>(xml);
        if (!window->Create(kNoWindow, "bench", 0)) state.SkipWithError("build failed");
        state.PauseTiming();
        bytes = mallinfo2().uordblks - before;
        controls = CountControls(window->GetPaintManager().GetRoot());
        // Teardown and the pending-event pass run untimed, and they free the widgets before the
        // next round takes its baseline.
        window->DestroyWindow();
        window.reset();
        CUiApplication::ProcessPendingEvents();  // deleted widgets go here
        state.ResumeTiming();
    }
    state.counters["controls"] = controls;
    state.counters["bytes_per_control"] = controls ? double(bytes) / controls : 0;
}

}  // namespace

BENCHMARK(BM_Build500ControlWindow)->Unit(benchmark::kMillisecond);
