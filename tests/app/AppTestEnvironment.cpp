// One toolkit application for the whole test program, on the offscreen platform, with the
// program's control classes registered. Windows need it; tests that make none do not notice it.
#include "app/ControlRegistration.h"
#include "app/ProgramControlClasses.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (quorix::CUiApplication::IsUiThread()) return;  // another file already made one
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<quorix::CUiApplication>(argc, argv, "quorix-test");
        // As the program's start does: the device pages are built from these classes.
        quorix::RegisterProgramControlClasses();
        quorix::RegisterProgramControls();
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<quorix::CUiApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
