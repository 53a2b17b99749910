// One application object for the whole test program, on the offscreen platform.
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Registered with googletest below, so SetUp runs once before the first test and TearDown once
// after the last, and all tests share one application object.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The final 0 keeps any platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<quorix::CUiApplication>(argc, argv, "quorix-test");
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<quorix::CUiApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
