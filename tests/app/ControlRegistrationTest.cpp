#include "app/ControlRegistration.h"

#include <gtest/gtest.h>

#include <memory>

#include "devices/DevicePageTable.h"
#include "ui/ControlFactory.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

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

// Each device page is built on its own, so it must bring the shared styles itself: without
// them every styled control (the System tab's choices among them) showed no look at all.
TEST(ControlRegistration, EveryDevicePageGetsTheSharedStyles) {
    RegisterProgramControls();
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    for (const DevicePageRow& row : DevicePageTable()) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* page = builder.Create(row.pageXml, nullptr, &pm);
        ASSERT_NE(page, nullptr) << row.pageXml << ": " << builder.error();
        pm.AttachDialog(page);
        CControlUI* title = pm.FindControl("device_page_title");
        ASSERT_NE(title, nullptr) << row.pageXml;
        EXPECT_EQ(title->TextColor(), 0xFFE4E6EBu) << row.pageXml << ": the title_label style was not applied";
    }
}
