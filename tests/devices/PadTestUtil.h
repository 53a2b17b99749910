#pragma once
// Helpers for the mouse pad and headset tests: a device as the device manager sets it up, on
// a simulator, with its own data folder and a copy of the shipped data whose mode codes differ
// from the mode numbers (entry i has code 0x20 + i), so a missing translation shows.

#include "devices/ZentraDO6533Device.h"
#include "devices/ZentraMousePadDevice.h"
#include "profiles/JsonFile.h"
#include "tests/devices/DeviceTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quorix::padtest {

inline constexpr int kRowPad = 2, kRowHeadset = 3;
inline constexpr uint8_t kCodeBase = 0x20;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-pad-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The shipped data with mode codes 0x20 + i for the pad's and the headset's lists.
inline void MakeDefaultData(const std::string& folder) {
    const std::string shipped = std::string(QUORIX_SOURCE_DIR) + "/DefaultData/";
    std::filesystem::copy(shipped, folder, std::filesystem::copy_options::recursive |
                                               std::filesystem::copy_options::overwrite_existing);
    Json::Value names = ReadJsonValue(folder + "default_light.json");
    for (int row : {2, 3})
        for (Json::ArrayIndex i = 0; i < names["DefaultLightName"][row].size(); ++i)
            names["DefaultLightName"][row][i]["value"] = int(kCodeBase + i);
    ASSERT_TRUE(WriteJsonFile(folder + "default_light.json", names));
}

template <typename Device>
class Exposed : public Device {
public:
    using Device::Device;
    using Device::OnSyncEvent;
    ~Exposed() override { this->StopAllThreads(); }
};

struct PadFixture : ::testing::Test {
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    TempFolder data, user;
    void SetUp() override { MakeDefaultData(data.Path()); }

    template <typename Device>
    std::unique_ptr<Exposed<Device>> Make(int row, DeviceKind kind, const char* folder, const char* defaultName,
                                          int modelIndex) {
        auto d = std::make_unique<Exposed<Device>>(sim);
        EXPECT_TRUE(d->ApplyPageRow(row));
        d->SetDeviceFolderName(folder);
        d->SetFolders(data.Path(), user.Path());
        d->SetDefaultProfileName(defaultName);
        d->BindSlot(devtest::SlotOfKind(kind));
        d->SetModelIndex(modelIndex);
        d->SetWorkResultSink([] {});
        return d;
    }
    std::unique_ptr<Exposed<CZentraMousePadDevice>> MakePad() {
        sim->Plug(SimProduct::MousePad);
        return Make<CZentraMousePadDevice>(kRowPad, DeviceKind::MousePad, "mousepad-1004", "DefaultMousePad", 2);
    }
    std::unique_ptr<Exposed<CZentraDO6533Device>> MakeHeadset() {
        sim->Plug(SimProduct::Headset);
        return Make<CZentraDO6533Device>(kRowHeadset, DeviceKind::Headset, "headset-0000", "DefaultHeadset", 3);
    }
    // The commands (byte 3 of each request) a product got, in order.
    std::vector<uint8_t> Commands(SimProduct product) const {
        std::vector<uint8_t> out;
        for (const SimTraffic& t : sim->Traffic(product))
            if (t.direction == SimTraffic::Direction::In && !t.bytes.empty() && t.bytes[0] == 4 && t.bytes.size() > 3)
                out.push_back(t.bytes[3]);
        return out;
    }
};

}  // namespace quorix::padtest
