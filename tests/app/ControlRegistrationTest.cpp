#include "app/ControlRegistration.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/ControlFactory.h"
#include "ui/DialogBuilder.h"

using namespace quorix;

TEST(ControlRegistration, EveryProgramClassCanBeNamedInADescription) {
    RegisterProgramControls();
    RegisterProgramControls();  // repeating changes nothing
    CControlFactory& factory = CControlFactory::GetInstance();
    for (const char* name : kProgramControlClasses) {
        ASSERT_TRUE(factory.IsRegistered(name)) << name;
        std::unique_ptr<CControlUI> control(factory.CreateControl(name));
        ASSERT_NE(control, nullptr) << name;
    }
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(
        builder.Create("<VerticalLayout><DeviceOption name=\"a\"/><CZentraUSBDevice name=\"b\"/></VerticalLayout>"));
    ASSERT_NE(root, nullptr) << builder.error();
    ASSERT_NE(root->AsContainer(), nullptr);
}
