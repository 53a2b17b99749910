/*
 * Turns a C implementation of the audio seam into an IAudioLibrary. LoadAudioLibrary builds the
 * per-machine path, LoadAudioLibraryFile vets and opens that file and looks up the five names, and
 * WrapAudioEntryPoints puts the pointers behind EntryPointLibrary. The dlopen handle travels as a
 * shared_ptr whose deleter calls dlclose. The library therefore stays mapped for as long as some
 * wrapper, or the loader until it returns, holds that pointer. Every refusal after dlopen drops
 * the last owner, and that closes the handle.
 */
#include "platform/audio/AudioLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <vector>

namespace quorix {

namespace {

// Forwards each call straight to its function pointer; Complete() is checked before one is built,
// so none of them is null.
class EntryPointLibrary : public IAudioLibrary {
public:
    EntryPointLibrary(const AudioEntryPoints& entries, std::shared_ptr<void> keepAlive)
        : entries_(entries), keepAlive_(std::move(keepAlive)) {}

    int32_t ConfLibInit() override { return entries_.init(); }
    int32_t CreateDeviceList() override { return entries_.createList(); }
    int32_t GetDeviceCount(int32_t flow, int32_t* count) override { return entries_.count(flow, count); }
    int32_t GetDeviceById(int32_t flow, int32_t index, QuorixAudioDevice* record) override {
        return entries_.byId(flow, index, record);
    }
    // The seam wants a NUL-terminated uint16_t name, which char16_t data cannot be passed as, so
    // the name is copied and 0 appended; a NUL inside the property ends the name there for the
    // library.
    int32_t PropertyControl(QuorixAudioDevice device, const std::u16string& property, void* value, void* extra,
                            int32_t direction) override {
        std::vector<uint16_t> name(property.begin(), property.end());
        name.push_back(0);
        return entries_.property(device, name.data(), value, extra, direction);
    }

private:
    AudioEntryPoints entries_;
    // Holds the library handle open while this object lives, so the function pointers in entries_
    // keep pointing into loaded code.
    std::shared_ptr<void> keepAlive_;
};

}  // namespace

std::unique_ptr<IAudioLibrary> WrapAudioEntryPoints(const AudioEntryPoints& entries, std::shared_ptr<void> keepAlive) {
    if (!entries.Complete()) return nullptr;
    return std::make_unique<EntryPointLibrary>(entries, std::move(keepAlive));
}

std::unique_ptr<IAudioLibrary> LoadAudioLibraryFile(const std::string& path, std::string* why) {
    auto fail = [&](std::string reason) -> std::unique_ptr<IAudioLibrary> {
        if (why) *why = path + ": " + std::move(reason);
        return nullptr;
    };
    // stat follows symbolic links, so a link to a regular file passes and the mode checked is the
    // target's; write permission for the owner is not refused.
    if (path.empty() || path[0] != '/') return fail("not an absolute path");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail("missing");
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // Anyone else who may change the file could run code in this program.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail("writable by its group or by others");
    // RTLD_NOW resolves every undefined symbol now, so a library with unmet dependencies is
    // refused here rather than at its first call; RTLD_LOCAL keeps its symbols out of later
    // lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        return fail(std::string("not loadable: ") + (error ? error : "?"));
    }
    // From here on, each return that does not hand this pointer to a wrapper closes the handle
    // when keepAlive goes out of scope.
    std::shared_ptr<void> keepAlive(handle, [](void* h) { ::dlclose(h); });
    AudioEntryPoints e;
    e.init = reinterpret_cast<QuorixConfLibInitFn>(::dlsym(handle, "ConfLibInit"));
    e.createList = reinterpret_cast<QuorixCreateDeviceListFn>(::dlsym(handle, "CreateDeviceList"));
    e.count = reinterpret_cast<QuorixGetDeviceCountFn>(::dlsym(handle, "GetDeviceCount"));
    e.byId = reinterpret_cast<QuorixGetDeviceByIdFn>(::dlsym(handle, "GetDeviceById"));
    e.property = reinterpret_cast<QuorixPropertyControlFn>(::dlsym(handle, "PropertyControl"));
    if (!e.Complete()) return fail("one of ConfLibInit, CreateDeviceList, GetDeviceCount, GetDeviceById, PropertyControl is missing");
    return WrapAudioEntryPoints(e, std::move(keepAlive));
}

std::unique_ptr<IAudioLibrary> LoadAudioLibrary(const std::string& programFolder, std::string* why) {
    if (programFolder.empty() || programFolder[0] != '/') {
        if (why) *why = "the program folder is not an absolute path";
        return nullptr;
    }
    utsname machine{};
    if (::uname(&machine) != 0) {
        if (why) *why = "no machine name";
        return nullptr;
    }
    std::string folder = programFolder;
    // For example "/opt/app" with machine "x86_64" becomes "/opt/app/SDK/x86_64/libaudioconf.so";
    // a folder already ending in '/' gets no second one.
    if (folder.back() != '/') folder += '/';
    return LoadAudioLibraryFile(folder + "SDK/" + machine.machine + "/libaudioconf.so", why);
}

}  // namespace quorix
