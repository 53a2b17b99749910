/*
 * Simulates the HID transport for every product. A shared State holds each product's plug state,
 * faults and timing, one firmware model per SimModel, the open handles and a traffic log, all
 * under one mutex. Enumerate and Open match fixed "sim:" paths built from each product's
 * endpoints; a SimHandle's Write logs the report and, on the command collection, passes it to
 * Request, which applies faults and delays and queues the firmware's reply on every open handle of
 * that collection, where Read waits for it. Plug and Unplug bump a generation so older handles
 * become Gone, and count up an eventfd. With a state folder, kept memory areas are loaded at
 * construction and a keeper thread saves them after each burst of changes; the destructor stops
 * it, saves once more and unplugs everything.
 */
#include "sim/SimBackend.h"

#include "sim/SimDescriptors.h"
#include "sim/SimFirmware.h"
#include "sim/SimMemoryFile.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorix {

namespace {

using Clock = std::chrono::steady_clock;

// One row per product: name is the first part of its paths, and receiver marks the wireless
// variant whose replies depend on the firmware's reachable flag.
struct ProductInfo {
    SimProduct product;
    const char* name;
    uint16_t vid;
    uint16_t pid;
    SimModel model;
    bool receiver;
};

// Info indexes this table by int(SimProduct) without searching, so the rows must stay in enum
// order. Variants of one model share vendor and product ids, so their paths differ only by the
// name.
const ProductInfo kProducts[kSimProductCount] = {
    {SimProduct::KeyboardWired, "keyboard", 0x320F, 0x511B, SimModel::Keyboard, false},
    {SimProduct::KeyboardReceiver, "keyboard-receiver", 0x320F, 0x511C, SimModel::Keyboard, true},
    {SimProduct::MouseWired, "mouse", 0x320F, 0x221C, SimModel::Mouse, false},
    {SimProduct::MouseReceiver, "mouse-receiver", 0x320F, 0x221D, SimModel::Mouse, true},
    {SimProduct::Mouse3325Wired, "mouse-3325", 0x320F, 0x221C, SimModel::Mouse3325, false},
    {SimProduct::Mouse3325Receiver, "mouse-3325-receiver", 0x320F, 0x221D, SimModel::Mouse3325, true},
    {SimProduct::MousePad, "mousepad", 0x320F, 0x1004, SimModel::MousePad, false},
    {SimProduct::Headset, "headset", 0x0000, 0x0000, SimModel::Headset, false},
    {SimProduct::KeyboardNoScreenWired, "keyboard-noscreen", 0x320F, 0x511B, SimModel::KeyboardNoScreen, false},
    {SimProduct::KeyboardNoScreenReceiver, "keyboard-noscreen-receiver", 0x320F, 0x511C, SimModel::KeyboardNoScreen,
     true},
};

const ProductInfo& Info(SimProduct p) { return kProducts[int(p)]; }

bool IsMouseModel(SimModel m) { return m == SimModel::Mouse || m == SimModel::Mouse3325; }

// One enumerable top-level collection of a product.
struct Endpoint {
    SimProduct product;
    unsigned iface;       // USB interface number
    unsigned collection;  // 1-based number of the collection in the interface's descriptor
    std::string path;
};

std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v & 0xFFFF);
    return buf;
}

std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFF);
    return buf;
}

// Hex digits are lower case; for example MouseWired, interface 1, collection 4 gives
// "sim:mouse&vid_320f&pid_221c&mi_01&col04".
std::string MakePath(SimProduct p, unsigned iface, unsigned collection, bool withCollection) {
    const ProductInfo& pi = Info(p);
    std::string s = std::string("sim:") + pi.name + "&vid_" + Hex4(pi.vid) + "&pid_" + Hex4(pi.pid) +
                    "&mi_" + Hex2(iface);
    if (withCollection) s += "&col" + Hex2(collection);
    return s;
}

// The headset has one endpoint on interface 3; every other product has interface 0 without a
// collection suffix and interface 1 with collections 1 to 4, five endpoints in all.
std::vector<Endpoint> EndpointsOf(SimProduct p) {
    std::vector<Endpoint> e;
    if (p == SimProduct::Headset) {
        e.push_back({p, 3, 1, MakePath(p, 3, 1, false)});
        return e;
    }
    e.push_back({p, 0, 1, MakePath(p, 0, 1, false)});
    for (unsigned c = 1; c <= 4; ++c) e.push_back({p, 1, c, MakePath(p, 1, c, true)});
    return e;
}

// Built once in table order, then each product's EndpointsOf order, which is the order Enumerate
// lists paths in: 9 products of five endpoints plus the headset's one, 46 paths.
const std::vector<Endpoint>& AllEndpoints() {
    static const std::vector<Endpoint> all = [] {
        std::vector<Endpoint> v;
        for (const auto& pi : kProducts) {
            auto e = EndpointsOf(pi.product);
            v.insert(v.end(), e.begin(), e.end());
        }
        return v;
    }();
    return all;
}

// Built once. Every model that is not a mouse, the mousepad included, gets the keyboard
// descriptors, and a receiver shares its wired product's descriptor.
const std::vector<uint8_t>& DescriptorOf(SimProduct p, unsigned iface) {
    static const std::vector<uint8_t> kb1 = simdesc::Interface1(false);
    static const std::vector<uint8_t> ms1 = simdesc::Interface1(true);
    static const std::vector<uint8_t> kb0 = simdesc::Interface0(false);
    static const std::vector<uint8_t> ms0 = simdesc::Interface0(true);
    static const std::vector<uint8_t> hs = simdesc::HeadsetInterface();
    if (p == SimProduct::Headset) return hs;
    const bool mouse = IsMouseModel(Info(p).model);
    if (iface == 0) return mouse ? ms0 : kb0;
    return mouse ? ms1 : kb1;
}

// Only this collection's writes reach Request; writes to any other collection are logged and go
// nowhere.
bool IsCommandEndpoint(SimProduct p, unsigned iface, unsigned coll) {
    if (p == SimProduct::Headset) return iface == 3 && coll == 1;
    return iface == 1 && coll == 4;
}

// Deliver skips a handle whose queue already holds 64 reports.
constexpr size_t kQueueLimit = 64;        // input reports buffered per open handle (as hidraw)
// Log drops the oldest entries beyond the limit.
constexpr size_t kTrafficLimit = 200000;  // traffic entries kept by default

// Read hands a report out only once ready has passed, which is how reply delays take effect.
struct PendingReport {
    std::vector<uint8_t> bytes;
    Clock::time_point ready;
};

// Owned by its SimHandle and listed in State::handles while open. generation is the product's
// generation at open time; pendingCancel is set by a Cancel with no waiting call, cancelSeq is
// bumped by a Cancel while calls wait, and waiters counts the Read and Write calls waiting now.
struct HandleRec {
    SimProduct product;
    unsigned iface;
    unsigned collection;
    uint64_t generation;
    HidOpenFlags flags;
    std::deque<PendingReport> queue;
    bool pendingCancel = false;
    uint64_t cancelSeq = 0;
    int waiters = 0;
    // Each handle's own wake-up, as each hidraw node wakes only its own reader: one shared
    // condition woke every reader of every device for each report.
    std::condition_variable cv;
};

// Per-product transport settings changed by the test-control methods; generation goes up at every
// plug and unplug.
struct ProductState {
    bool plugged = false;
    uint64_t generation = 0;
    std::deque<SimFault> faults;
    int replyDelayMs = 0;
    int writeDelayMs = 0;
    bool checksumCheck = true;
    SimTiming timing = SimTiming::Instant;
    Clock::time_point silentFrom = Clock::time_point::max();  // requests unanswered from then on
};

// Saving the memory: a burst of changes (a chunked write, a profile switch's brackets) is
// written once it has been quiet this long, and at the latest this long after it began.
constexpr auto kSaveQuiet = std::chrono::milliseconds(250);
constexpr auto kSaveLatest = std::chrono::milliseconds(3000);

// Real timing: one report each way per millisecond on a full-speed interrupt endpoint; the
// receiver adds the radio hop to the device and back before the reply.
constexpr int kUsbWriteMs = 1;
constexpr int kUsbReplyMsWired = 1;
constexpr int kUsbReplyMsReceiver = 4;

}  // namespace

// Shared by the backend and every SimHandle through shared_ptr, so a handle that outlives the
// backend still locks a valid mutex and sees its product unplugged.
struct SimBackend::State {
    std::mutex mu;
    std::array<ProductState, kSimProductCount> products;
    std::vector<std::unique_ptr<simfw::Firmware>> devices;
    std::vector<HandleRec*> handles;
    std::deque<SimTraffic> traffic;
    uint64_t sequence = 0;
    size_t trafficLimit = kTrafficLimit;
    Clock::time_point start = Clock::now();
    // Write calls per thread and product, counted before any check, so refused writes count too.
    std::map<std::thread::id, std::array<unsigned, kSimProductCount>> writesBy;

    // Memory across runs (empty folder: nothing kept).
    std::string stateFolder;
    std::array<uint64_t, kSimModelCount> savedChanges{};  // keptChanges at the last save (under mu)
    std::vector<std::string> damagedFiles;
    std::mutex saveMu;  // one save at a time
    std::condition_variable keeperCv;
    bool keeperStop = false;
    std::thread keeper;

    // Plug and unplug notice (an eventfd, counted up at each change) and the listings asked for.
    int noticeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Enumerate and Exists calls, for ListingCount.
    unsigned listings = 0;

    // One firmware per model in SimModel order, so Fw can index devices by the model's value.
    State() {
        for (int m = 0; m < kSimModelCount; ++m) devices.push_back(std::make_unique<simfw::Firmware>(SimModel(m)));
    }
    // eventfd returns -1 on failure, so only a valid descriptor is closed.
    ~State() {
        if (noticeFd >= 0) ::close(noticeFd);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Each change adds 1 to the counter; the descriptor is non-blocking, so a failed write only
    // happens when the counter is already full.
    void NoticeChange() const {
        const uint64_t one = 1;
        if (noticeFd >= 0 && ::write(noticeFd, &one, sizeof one) < 0) {
            // Full counter: already readable, nothing lost.
        }
    }

    simfw::Firmware& Fw(SimModel m) { return *devices[size_t(m)]; }
    ProductState& Ps(SimProduct p) { return products[size_t(p)]; }

    // A handle is gone when its product is unplugged or was replugged since the handle opened, so
    // a handle from before an unplug never works again, even after a new plug.
    bool Gone(const HandleRec& r) const {
        const ProductState& ps = products[size_t(r.product)];
        return !ps.plugged || ps.generation != r.generation;
    }

    void Log(SimProduct p, unsigned coll, SimTraffic::Direction dir, const uint8_t* data, size_t n) {
        // sequence advances for every report, including those not kept when the limit is 0 or
        // older entries are dropped.
        ++sequence;
        if (trafficLimit == 0) return;
        SimTraffic t;
        t.sequence = sequence;
        t.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        t.product = p;
        t.collection = coll;
        t.direction = dir;
        t.bytes.assign(data, data + n);
        t.thread = std::this_thread::get_id();
        traffic.push_back(std::move(t));
        while (traffic.size() > trafficLimit) traffic.pop_front();
    }

    // An input report from the device to every open handle of one collection.
    void Deliver(SimProduct p, unsigned iface, unsigned coll, const uint8_t* data, size_t n,
                 Clock::time_point ready) {
        // The report is logged once as Out, however many handles receive it.
        Log(p, coll, SimTraffic::Direction::Out, data, n);
        for (HandleRec* h : handles) {
            if (h->product != p || h->iface != iface || h->collection != coll || Gone(*h)) continue;
            if (h->queue.size() >= kQueueLimit) continue;  // full: the report is lost for this reader
            h->queue.push_back({std::vector<uint8_t>(data, data + n), ready});
            // Only this handle's readers wake.
            h->cv.notify_all();
        }
    }

    // Plugging and unplugging concern every waiter (Gone).
    void WakeAll() {
        for (HandleRec* h : handles) h->cv.notify_all();
    }

    // A command request reached the vendor collection of product p.
    void Request(SimProduct p, unsigned iface, unsigned coll, const uint8_t* data, size_t length) {
        // At most 64 bytes are copied into a zeroed report, so a short request is padded with
        // zeros; byte 3 is the command and bytes 1-2 the checksum.
        simfw::Report req{};
        std::memcpy(req.data(), data, std::min<size_t>(length, 64));
        const uint8_t cmd = req[3];
        ProductState& ps = Ps(p);
        simfw::Firmware& fw = Fw(Info(p).model);
        // Plugged in, but the firmware no longer answers.
        if (ps.silentFrom != Clock::time_point::max() && Clock::now() >= ps.silentFrom) return;
        // Used at the end to see whether executing the request changed kept memory.
        const uint64_t keptBefore = fw.keptChanges;

        // Every fault whose filter matches applies, one use each.
        std::vector<SimFault> hits;
        // Every fault whose command filter matches (-1 matches any) is considered; after > 0 lets
        // that many matching requests pass first, then a positive count is used up and the fault
        // removed at 0, while -1 stays. For example after 2, count 1 hits only the third matching
        // request.
        for (auto it = ps.faults.begin(); it != ps.faults.end();) {
            if (it->command >= 0 && it->command != cmd) {
                ++it;
                continue;
            }
            if (it->after > 0) {
                --it->after;
                ++it;
                continue;
            }
            hits.push_back(*it);
            if (it->count > 0 && --it->count == 0)
                it = ps.faults.erase(it);
            else
                ++it;
        }
        auto has = [&](SimFaultKind k) {
            return std::any_of(hits.begin(), hits.end(), [k](const SimFault& f) { return f.kind == k; });
        };

        // The reply delay adds the USB time in Usb timing: a receiver with a 10 ms reply delay
        // gets 14 ms, and every Delay fault adds its own milliseconds (negative ones count as 0).
        int replyMs = ps.replyDelayMs;
        if (ps.timing == SimTiming::Usb) replyMs += Info(p).receiver ? kUsbReplyMsReceiver : kUsbReplyMsWired;
        Clock::time_point ready = Clock::now() + std::chrono::milliseconds(replyMs);
        for (const SimFault& f : hits)
            if (f.kind == SimFaultKind::Delay) ready += std::chrono::milliseconds(std::max(0, f.delayMs));
        auto send = [&](const simfw::Report& r) { Deliver(p, iface, coll, r.data(), r.size(), ready); };

        // With NoReply the faults are already used up, the firmware does not run and nothing is
        // queued.
        if (has(SimFaultKind::NoReply)) return;
        // A stray reply is queued with the same ready time before the real one, so the reader
        // takes it first.
        for (const SimFault& f : hits)
            if (f.kind == SimFaultKind::StrayReplyFirst)
                send(simfw::Firmware::MakeReply(req, f.otherCommand, kSimStatusOk, nullptr, 0));
        // The status reply replaces the firmware's answer; StatusFF wins when both are present.
        if (has(SimFaultKind::StatusFF) || has(SimFaultKind::StatusFE)) {
            send(simfw::Firmware::MakeReply(req, cmd, has(SimFaultKind::StatusFF) ? 0xFF : 0xFE, nullptr, 0));
            return;
        }

        // The checksum is the sum of bytes 3 to 63 compared with bytes 1-2 read little-endian; a
        // mismatch still runs the firmware, told the check failed.
        const uint16_t sum = SimChecksum(req.data());
        const bool checksumOk = !ps.checksumCheck || (uint16_t(req[1] | req[2] << 8) == sum);
        simfw::Report reply;
        if (!checksumOk) {
            reply = fw.Execute(req, false);
        } else if (Info(p).receiver && !fw.reachable) {
            const uint8_t none = 0x00;
            reply = cmd == kSimLinkQuery ? simfw::Firmware::MakeReply(req, kSimLinkQuery, kSimStatusOk, &none, 1)
                                         : simfw::Firmware::MakeReply(req, kSimLinkQuery, kSimStatusOk, nullptr, 0);
        } else if (Info(p).receiver && cmd == kSimLinkQuery) {
            const uint8_t online = 0xFF;
            reply = simfw::Firmware::MakeReply(req, kSimLinkQuery, kSimStatusOk, &online, 1);
        } else {
            reply = fw.Execute(req, true);
        }
        for (const SimFault& f : hits)
            if (f.kind == SimFaultKind::WrongCommand) {
                // The command byte is rewritten after the reply was built, so the reply is sealed
                // again.
                reply[3] = f.otherCommand;
                simfw::Firmware::Seal(reply);
            }
        send(reply);
        // The keeper is woken only when this request changed kept memory.
        if (fw.keptChanges != keptBefore) KeptChanged();
    }

    // A kept area changed: the keeper writes it once the burst is over.
    void KeptChanged() {
        // Without a state folder there is no keeper thread and nothing to wake.
        if (!stateFolder.empty()) keeperCv.notify_one();
    }

    // Called with mu held: true when any model changed since its last save.
    bool Unsaved() const {
        for (int m = 0; m < kSimModelCount; ++m)
            if (devices[size_t(m)]->keptChanges != savedChanges[size_t(m)]) return true;
        return false;
    }

    // The keeper compares this sum between waits to see whether changes are still arriving.
    uint64_t AllChanges() const {
        uint64_t sum = 0;
        for (const auto& d : devices) sum += d->keptChanges;
        return sum;
    }

    // stateFolder always ends with '/' once set by the constructor.
    std::string FileOf(SimModel m) const { return stateFolder + simfw::MemoryFileName(m); }

    // Loads every device file there is; a damaged one is set aside.
    void LoadAll() {
        // A regular file is read and decoded; a decode or load failure sets the file aside and
        // keeps factory memory. A path that exists but is not a regular file, such as a directory
        // or a dangling link found only by lstat, is left alone.
        for (int m = 0; m < kSimModelCount; ++m) {
            simfw::Firmware& fw = *devices[size_t(m)];
            const std::string path = FileOf(SimModel(m));
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                std::ifstream in(path, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                std::vector<std::vector<uint8_t>> areas;
                std::string why;
                if (!in.bad() && simfw::DecodeMemoryFile(text.str(), SimModel(m), areas, &why) &&
                    fw.LoadKept(areas, &why)) {
                    DebugOutput("simulator memory loaded: " + path);
                } else {
                    const std::string aside = simfw::SetAsideDamaged(path);
                    DebugOutput("simulator memory damaged (" + why + "), factory memory used; " +
                                (aside.empty() ? "the file could not be moved: " + path : "kept as " + aside));
                    // Only a file that was actually moved is listed.
                    if (!aside.empty()) damagedFiles.push_back(aside);
                }
            } else if (::lstat(path.c_str(), &st) == 0) {
                DebugOutput("simulator memory: not a file, left alone: " + path);
            }
            // The baseline is taken after loading, so loading alone never causes a save.
            savedChanges[size_t(m)] = fw.keptChanges;
        }
    }

    // Writes every device whose kept areas changed since its last save. The areas are copied
    // under the lock and written outside it, so requests never wait for the disk.
    bool SaveChanged() {
        // saveMu keeps the keeper, SaveState and the destructor from writing files at the same
        // time.
        std::lock_guard<std::mutex> saving(saveMu);
        bool ok = true;
        for (int m = 0; m < kSimModelCount; ++m) {
            std::vector<std::vector<uint8_t>> areas;
            uint64_t changes = 0;
            {
                std::lock_guard<std::mutex> lk(mu);
                const simfw::Firmware& fw = *devices[size_t(m)];
                if (fw.keptChanges == savedChanges[size_t(m)]) continue;
                changes = fw.keptChanges;
                // The areas are copied under mu so a request changing them later does not tear the
                // written image.
                for (SimArea a : simfw::kKeptAreas) areas.push_back(*fw.Area(a));
            }
            std::string why;
            if (!simfw::WriteFileAtomic(FileOf(SimModel(m)), simfw::EncodeMemoryFile(SimModel(m), areas), &why)) {
                DebugOutput("simulator memory not saved (" + why + "): " + FileOf(SimModel(m)));
                ok = false;
            }
            // A failed write is not retried until the next change: no loop against a full disk.
            std::lock_guard<std::mutex> lk(mu);
            // The count taken before the write is recorded, so changes made while the file was
            // being written still differ and get saved next time.
            savedChanges[size_t(m)] = changes;
        }
        return ok;
    }

    // Waits for an unsaved change, then waits kSaveQuiet at a time until a period passes with no
    // new change or kSaveLatest has passed, and saves outside the lock. With a change every 100 ms
    // the save comes about 3 s after the burst began. A stop during any wait returns without
    // saving; the destructor then saves.
    void KeeperLoop() {
        std::unique_lock<std::mutex> lk(mu);
        for (;;) {
            keeperCv.wait(lk, [&] { return keeperStop || Unsaved(); });
            if (keeperStop) return;
            const Clock::time_point latest = Clock::now() + kSaveLatest;
            for (uint64_t seen = AllChanges();;) {
                if (keeperCv.wait_for(lk, kSaveQuiet, [&] { return keeperStop; })) return;
                const uint64_t now = AllChanges();
                if (now == seen || Clock::now() >= latest) break;
                seen = now;
            }
            // SaveChanged takes saveMu and mu itself, so mu must be released first.
            lk.unlock();
            SaveChanged();
            lk.lock();
        }
    }

    SimProduct WiredOf(SimModel m) const {
        switch (m) {
        case SimModel::Keyboard: return SimProduct::KeyboardWired;
        case SimModel::Mouse: return SimProduct::MouseWired;
        case SimModel::Mouse3325: return SimProduct::Mouse3325Wired;
        case SimModel::MousePad: return SimProduct::MousePad;
        case SimModel::Headset: return SimProduct::Headset;
        case SimModel::KeyboardNoScreen: return SimProduct::KeyboardNoScreenWired;
        }
        // Every enumerator returns in the switch; this is reached only for a value outside the
        // enum.
        return SimProduct::KeyboardWired;
    }

    // The mousepad and the headset have no receiver.
    bool ReceiverOf(SimModel m, SimProduct& out) const {
        switch (m) {
        case SimModel::Keyboard: out = SimProduct::KeyboardReceiver; return true;
        case SimModel::Mouse: out = SimProduct::MouseReceiver; return true;
        case SimModel::Mouse3325: out = SimProduct::Mouse3325Receiver; return true;
        case SimModel::KeyboardNoScreen: out = SimProduct::KeyboardNoScreenReceiver; return true;
        default: return false;
        }
    }

    // Called with mu held. The wired product is used when plugged, otherwise the receiver when it
    // is plugged and the device reachable; with neither, nothing is sent and the result is false.
    // The event goes to interface 1, collection 3, the notification path, ready at once.
    bool SendEventLocked(SimModel m, uint16_t code) {
        // The headset's one collection carries its commands: a report there would be read as
        // a reply, so it sends no events.
        if (m == SimModel::Headset) return false;
        SimProduct target = WiredOf(m);
        if (!products[size_t(target)].plugged) {
            SimProduct r;
            if (!ReceiverOf(m, r) || !products[size_t(r)].plugged || !devices[size_t(m)]->reachable) return false;
            target = r;
        }
        // Report id, then the code's low and high byte.
        const uint8_t report[3] = {simdesc::kConsumerId, uint8_t(code & 0xFF), uint8_t(code >> 8)};
        Deliver(target, 1, 3, report, sizeof report, Clock::now());
        return true;
    }

    // Marks the settings area changed and wakes the keeper to save it.
    void TouchSettings(SimModel m) {
        Fw(m).Touch(SimArea::Settings);
        KeptChanged();
    }
};

namespace {

// A handle on one open path. The destructor removes and deletes its record under mu, so Deliver
// and WakeAll never touch a freed record.
class SimHandle : public HidDeviceHandle {
public:
    SimHandle(std::shared_ptr<SimBackend::State> st, HandleRec* rec) : st_(std::move(st)), rec_(rec) {}

    ~SimHandle() override {
        std::lock_guard<std::mutex> lk(st_->mu);
        auto& hs = st_->handles;
        hs.erase(std::remove(hs.begin(), hs.end(), rec_), hs.end());
        delete rec_;
    }

    // The version is read from the firmware at each call, so SetFirmwareVersion shows at once.
    HidAttributes Attributes() const override {
        const ProductInfo& pi = Info(rec_->product);
        HidAttributes a;
        a.vendorId = pi.vid;
        a.productId = pi.pid;
        std::lock_guard<std::mutex> lk(st_->mu);
        a.versionNumber = st_->Fw(pi.model).firmwareVersion;
        return a;
    }

    std::vector<uint8_t> ReportDescriptor() const override { return DescriptorOf(rec_->product, rec_->iface); }

    unsigned CollectionNumber() const override { return rec_->collection; }

    // Returns -1 when not opened for reading or gone; a Cancel made before the call makes it
    // return 0 at once. Otherwise it waits until a report is ready, a Cancel, a replug or unplug,
    // or the timeout; a negative timeout waits for ever and 0 only polls. A report longer than the
    // buffer is cut and the rest lost.
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        std::unique_lock<std::mutex> lk(st_->mu);
        if (!rec_->flags.read || st_->Gone(*rec_)) return -1;
        if (rec_->pendingCancel) {
            rec_->pendingCancel = false;
            return 0;
        }
        const Clock::time_point deadline =
            timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
        const uint64_t seq = rec_->cancelSeq;
        ++rec_->waiters;
        int result = 0;
        for (;;) {
            if (st_->Gone(*rec_)) {
                result = -1;
                break;
            }
            if (rec_->cancelSeq != seq) {
                result = 0;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (!rec_->queue.empty() && rec_->queue.front().ready <= now) {
                const auto& r = rec_->queue.front().bytes;
                const size_t n = std::min(length, r.size());
                if (n) std::memcpy(buffer, r.data(), n);
                rec_->queue.pop_front();
                result = int(n);
                break;
            }
            if (timeoutMs == 0 || now >= deadline) {
                result = 0;
                break;
            }
            // No notify comes when a queued report becomes ready, so the wait also ends at the
            // front report's ready time.
            Clock::time_point wake = deadline;
            if (!rec_->queue.empty()) wake = std::min(wake, rec_->queue.front().ready);
            if (wake == Clock::time_point::max())
                rec_->cv.wait(lk);
            else
                rec_->cv.wait_until(lk, wake);
        }
        --rec_->waiters;
        return result;
    }

    // Counts the call first, then returns -1 when not opened for writing, gone, empty or null; a
    // pending Cancel makes it return 0. The write delay, plus 1 ms in Usb timing, is waited out
    // and can end early by Cancel (0) or unplug (-1). A timeout shorter than the set write delay
    // returns 0 after the timeout and the report is not delivered; otherwise it returns the
    // accepted length, at most 64.
    int Write(const uint8_t* buffer, size_t length, int timeoutMs) override {
        std::unique_lock<std::mutex> lk(st_->mu);
        ++st_->writesBy[std::this_thread::get_id()][size_t(rec_->product)];
        if (!rec_->flags.write || st_->Gone(*rec_)) return -1;
        if (rec_->pendingCancel) {
            rec_->pendingCancel = false;
            return 0;
        }
        if (length == 0 || buffer == nullptr) return -1;
        const ProductState& ps = st_->Ps(rec_->product);
        const int delay = ps.writeDelayMs + (ps.timing == SimTiming::Usb ? kUsbWriteMs : 0);
        if (delay > 0) {
            const Clock::time_point done = Clock::now() + std::chrono::milliseconds(delay);
            const bool timesOut = timeoutMs >= 0 && timeoutMs < ps.writeDelayMs;
            const Clock::time_point until = timesOut ? Clock::now() + std::chrono::milliseconds(timeoutMs) : done;
            const uint64_t seq = rec_->cancelSeq;
            ++rec_->waiters;
            int early = 1;  // 1: waited through
            while (Clock::now() < until) {
                if (st_->Gone(*rec_)) {
                    early = -1;
                    break;
                }
                if (rec_->cancelSeq != seq) {
                    early = 0;
                    break;
                }
                rec_->cv.wait_until(lk, until);
            }
            --rec_->waiters;
            if (early != 1) return early;
            if (st_->Gone(*rec_)) return -1;
            if (timesOut) return 0;
        }
        const SimProduct p = rec_->product;
        // At most 64 bytes are logged, the size of a report.
        st_->Log(p, rec_->collection, SimTraffic::Direction::In, buffer, std::min<size_t>(length, 64));
        if (IsCommandEndpoint(p, rec_->iface, rec_->collection)) {
            // A vendor-id report becomes a request; a headset LED report goes to the firmware's
            // LED handler; any other report id is dropped.
            if (buffer[0] == simdesc::kVendorId) {
                st_->Request(p, rec_->iface, rec_->collection, buffer, length);
            } else if (p == SimProduct::Headset && buffer[0] == simdesc::kHeadsetLedId) {
                st_->Fw(SimModel::Headset).OnLedReport(buffer, length);
            }
        }
        return int(std::min<size_t>(length, 64));
    }

    void Cancel() override {
        std::lock_guard<std::mutex> lk(st_->mu);
        // With calls waiting, bumping cancelSeq ends every one of them with 0; with none, the next
        // Read or Write returns 0. pendingCancel is one flag, so two Cancels with no waiter still
        // cancel only one call.
        if (rec_->waiters > 0)
            ++rec_->cancelSeq;
        else
            rec_->pendingCancel = true;
        rec_->cv.notify_all();
    }

private:
    std::shared_ptr<SimBackend::State> st_;
    HandleRec* rec_;
};

}  // namespace

// ---------------------------------------------------------------------------------------

SimModel SimModelOf(SimProduct product) { return Info(product).model; }
bool SimIsReceiver(SimProduct product) { return Info(product).receiver; }
const char* SimProductName(SimProduct product) { return Info(product).name; }

// Sum of bytes 3 to 63 modulo 65536; the buffer must hold 64 bytes. For example, all zeros except
// byte 3 = 0x10 gives 0x0010.
uint16_t SimChecksum(const uint8_t* report64) {
    unsigned sum = 0;
    for (int i = 3; i < 64; ++i) sum += report64[i];
    return uint16_t(sum & 0xFFFF);
}

SimBackend::SimBackend() : state_(std::make_shared<State>()) {}

// An empty folder keeps nothing: no loading and no keeper. The keeper captures the State, which
// the backend owns until it joins the thread.
SimBackend::SimBackend(const std::string& stateFolder) : state_(std::make_shared<State>()) {
    if (stateFolder.empty()) return;
    State& st = *state_;
    st.stateFolder = stateFolder.back() == '/' ? stateFolder : stateFolder + "/";
    st.LoadAll();
    st.keeper = std::thread([&st] { st.KeeperLoop(); });
}

// The keeper is stopped under mu, joined and followed by a final save; then every product is
// unplugged with a new generation and all waiters are woken, so handles that outlive the backend
// return -1.
SimBackend::~SimBackend() {
    if (state_->keeper.joinable()) {
        {
            std::lock_guard<std::mutex> lk(state_->mu);
            state_->keeperStop = true;
        }
        state_->keeperCv.notify_all();
        state_->keeper.join();
        state_->SaveChanged();
    }
    std::lock_guard<std::mutex> lk(state_->mu);
    for (auto& ps : state_->products) {
        ps.plugged = false;
        ++ps.generation;
    }
    state_->WakeAll();
}

// Counts a listing and lists only plugged products' paths; it never fails.
bool SimBackend::Enumerate(std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lk(state_->mu);
    ++state_->listings;
    paths.clear();
    for (const Endpoint& e : AllEndpoints())
        if (state_->Ps(e.product).plugged) paths.push_back(e.path);
    return true;
}

// An unknown path or an unplugged product gives null. The record keeps the current generation and
// the flags, so read and write permission is checked on each call.
std::unique_ptr<HidDeviceHandle> SimBackend::Open(const std::string& path, const HidOpenFlags& flags) {
    std::lock_guard<std::mutex> lk(state_->mu);
    for (const Endpoint& e : AllEndpoints()) {
        if (e.path != path) continue;
        const ProductState& ps = state_->Ps(e.product);
        if (!ps.plugged) return nullptr;
        auto* rec = new HandleRec{e.product, e.iface, e.collection, ps.generation, flags, {}, false, 0, 0, {}};
        state_->handles.push_back(rec);
        return std::make_unique<SimHandle>(state_, rec);
    }
    return nullptr;
}

// Also counts as a listing; an unknown path gives false.
bool SimBackend::Exists(const std::string& path) {
    std::lock_guard<std::mutex> lk(state_->mu);
    ++state_->listings;
    for (const Endpoint& e : AllEndpoints())
        if (e.path == path) return state_->Ps(e.product).plugged;
    return false;
}

// Collection 0 means interface 0; the headset ignores the collection. CommandPath uses collection
// 4 and NotificationPath 3, the collections IsCommandEndpoint and SendEventLocked use.
std::string SimBackend::PathOf(SimProduct product, unsigned collection) {
    if (product == SimProduct::Headset) return MakePath(product, 3, 1, false);
    if (collection == 0) return MakePath(product, 0, 1, false);
    return MakePath(product, 1, collection, true);
}

std::string SimBackend::CommandPath(SimProduct product) { return PathOf(product, 4); }
std::string SimBackend::NotificationPath(SimProduct product) { return PathOf(product, 3); }

// Plugging an already plugged product changes nothing. Only a wired product tells its firmware
// about the cable; a receiver does not.
void SimBackend::Plug(SimProduct product) {
    std::lock_guard<std::mutex> lk(state_->mu);
    ProductState& ps = state_->Ps(product);
    if (ps.plugged) return;
    ps.plugged = true;
    ++ps.generation;
    if (!Info(product).receiver) state_->Fw(Info(product).model).OnCable(true);
    state_->WakeAll();
    state_->NoticeChange();
}

void SimBackend::Unplug(SimProduct product) {
    std::lock_guard<std::mutex> lk(state_->mu);
    ProductState& ps = state_->Ps(product);
    if (!ps.plugged) return;
    ps.plugged = false;
    ++ps.generation;
    if (!Info(product).receiver) state_->Fw(Info(product).model).OnCable(false);
    state_->WakeAll();
    state_->NoticeChange();
}

int SimBackend::ChangeNoticeFd() { return state_->noticeFd; }

// Reading the eventfd sets its counter back to 0; when nothing is pending the non-blocking read
// fails and is ignored.
void SimBackend::DrainChangeNotice() {
    uint64_t count = 0;
    if (state_->noticeFd >= 0 && ::read(state_->noticeFd, &count, sizeof count) < 0) {
        // Nothing pending.
    }
}

unsigned SimBackend::ListingCount() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->listings;
}

bool SimBackend::IsPlugged(SimProduct product) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Ps(product).plugged;
}

void SimBackend::SetReachable(SimModel model, bool reachable) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Fw(model).reachable = reachable;
}

bool SimBackend::IsReachable(SimModel model) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Fw(model).reachable;
}

bool SimBackend::SendEvent(SimModel model, uint16_t code) {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->SendEventLocked(model, code);
}

bool SimBackend::PressKey(SimModel model, unsigned position) {
    // Positions above 0xFF are refused, so press codes stay in 0x500 to 0x5FF and release codes in
    // 0x600 to 0x6FF.
    if (position > 0xFF) return false;
    return SendEvent(model, uint16_t(0x500 + position));
}

bool SimBackend::ReleaseKey(SimModel model, unsigned position) {
    if (position > 0xFF) return false;
    return SendEvent(model, uint16_t(0x600 + position));
}

bool SimBackend::SwitchProfile(SimModel model, unsigned profile) {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    // The profile must be at most 15 and below the model's profile count. Settings byte 0 is
    // written and saved even when the event has no route and the result is false.
    if (profile > 0xF || profile >= fw.traits().profiles) return false;
    (*fw.Area(SimArea::Settings))[0] = uint8_t(profile);
    state_->TouchSettings(model);
    return state_->SendEventLocked(model, uint16_t(0x1000 | profile));
}

bool SimBackend::SwitchProfileStage(SimModel model, unsigned profile, unsigned stage) {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    // The stage must also be at most 15 and the model must have a stage byte. The event packs
    // both: profile 2, stage 3 gives 0x1132.
    if (profile > 0xF || profile >= fw.traits().profiles || stage > 0xF || fw.traits().stageByte == 0) return false;
    auto& settings = *fw.Area(SimArea::Settings);
    settings[0] = uint8_t(profile);
    settings[profile * fw.traits().settingsStride + fw.traits().stageByte] = uint8_t(stage);
    state_->TouchSettings(model);
    return state_->SendEventLocked(model, uint16_t(0x1100 | stage << 4 | profile));
}

bool SimBackend::SwitchDpiStage(SimModel model, unsigned stage) {
    // Uses the active profile from settings byte 0.
    return SwitchProfileStage(model, ActiveProfile(model), stage);
}

bool SimBackend::ChangeSettingsOnDevice(SimModel model, size_t offset, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(state_->mu);
    auto& settings = *state_->Fw(model).Area(SimArea::Settings);
    // A range past the settings area is refused before anything is written; the event is sent
    // after the bytes are stored.
    if (offset + bytes.size() > settings.size()) return false;
    std::copy(bytes.begin(), bytes.end(), settings.begin() + std::ptrdiff_t(offset));
    state_->TouchSettings(model);
    return state_->SendEventLocked(model, 0x401);
}

std::vector<uint8_t> SimBackend::ReadArea(SimModel model, SimArea area) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return *state_->Fw(model).Area(area);
}

bool SimBackend::WriteArea(SimModel model, SimArea area, size_t offset, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(state_->mu);
    auto& a = *state_->Fw(model).Area(area);
    // Only the screen area grows, zero-filled, to fit the write; any other area refuses a range
    // past its end.
    if (area == SimArea::Screen && a.size() < offset + bytes.size()) a.resize(offset + bytes.size(), 0);
    if (offset + bytes.size() > a.size()) return false;
    std::copy(bytes.begin(), bytes.end(), a.begin() + std::ptrdiff_t(offset));
    state_->Fw(model).Touch(area);
    state_->KeptChanged();
    return true;
}

std::vector<uint8_t> SimBackend::SettingsRecord(SimModel model, unsigned profile) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    const auto& s = *fw.Area(SimArea::Settings);
    const size_t stride = fw.traits().settingsStride;
    // A profile past the settings area gives an empty record.
    if ((profile + 1) * stride > s.size()) return {};
    return std::vector<uint8_t>(s.begin() + std::ptrdiff_t(profile * stride),
                                s.begin() + std::ptrdiff_t((profile + 1) * stride));
}

unsigned SimBackend::SettingsStride(SimModel model) const { return simfw::TraitsOf(model).settingsStride; }

unsigned SimBackend::ActiveProfile(SimModel model) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return (*state_->Fw(model).Area(SimArea::Settings))[0];
}

void SimBackend::SetPowerStatus(SimModel model, uint8_t batteryPercent, uint8_t chargeState) {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    auto& s = *fw.Area(SimArea::Status);
    s[0] = batteryPercent;
    s[1] = chargeState;
    // autoCharge is cleared; FactoryReset sets it again.
    fw.autoCharge = false;
}

void SimBackend::SetFirmwareVersion(SimModel model, uint16_t version) {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    fw.firmwareVersion = version;
    auto& info = *fw.Area(SimArea::Info);
    // The version also goes into info bytes 1-2, low byte first.
    info[1] = uint8_t(version & 0xFF);
    info[2] = uint8_t(version >> 8);
}

uint16_t SimBackend::FirmwareVersion(SimModel model) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Fw(model).firmwareVersion;
}

SimCounters SimBackend::Counters(SimModel model) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Fw(model).counters;
}

void SimBackend::FactoryReset(SimModel model) {
    std::lock_guard<std::mutex> lk(state_->mu);
    simfw::Firmware& fw = state_->Fw(model);
    // The reachable flag survives the reset, and the firmware is told the current cable state of
    // the wired product.
    const bool reachable = fw.reachable;
    fw.FactoryReset();
    fw.reachable = reachable;
    fw.autoCharge = true;
    fw.OnCable(state_->Ps(state_->WiredOf(model)).plugged);
    state_->KeptChanged();
}

const std::string& SimBackend::StateFolder() const { return state_->stateFolder; }

// Without a state folder there is nothing to save and the result is true.
bool SimBackend::SaveState() { return state_->stateFolder.empty() || state_->SaveChanged(); }

std::vector<std::string> SimBackend::DamagedStateFiles() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->damagedFiles;
}

std::vector<std::vector<uint8_t>> SimBackend::HeadsetLedReports() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Fw(SimModel::Headset).ledReports;
}

std::vector<uint8_t> SimBackend::HeadsetLedColours() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    const auto& c = state_->Fw(SimModel::Headset).ledColours;
    return std::vector<uint8_t>(c.begin(), c.end());
}

void SimBackend::ClearHeadsetLedReports() {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Fw(SimModel::Headset).ledReports.clear();
}

void SimBackend::InjectFault(SimProduct product, const SimFault& fault) {
    std::lock_guard<std::mutex> lk(state_->mu);
    // A fault with count 0 is dropped.
    if (fault.count == 0) return;
    state_->Ps(product).faults.push_back(fault);
}

void SimBackend::ClearFaults(SimProduct product) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Ps(product).faults.clear();
}

void SimBackend::SetReplyDelay(SimProduct product, int ms) {
    std::lock_guard<std::mutex> lk(state_->mu);
    // Negative delays count as 0.
    state_->Ps(product).replyDelayMs = std::max(0, ms);
}

void SimBackend::SetWriteDelay(SimProduct product, int ms) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Ps(product).writeDelayMs = std::max(0, ms);
}

void SimBackend::SetChecksumCheck(SimProduct product, bool on) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Ps(product).checksumCheck = on;
}

void SimBackend::SetTiming(SimProduct product, SimTiming timing) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->Ps(product).timing = timing;
}

SimTiming SimBackend::Timing(SimProduct product) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->Ps(product).timing;
}

void SimBackend::SetSilentAfter(SimProduct product, int ms) {
    std::lock_guard<std::mutex> lk(state_->mu);
    // A negative ms makes the product answer again for ever; 0 silences it at once.
    state_->Ps(product).silentFrom =
        ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
}

bool SimBackend::IsSilent(SimProduct product) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return Clock::now() >= state_->Ps(product).silentFrom;
}

std::vector<SimTraffic> SimBackend::Traffic() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return std::vector<SimTraffic>(state_->traffic.begin(), state_->traffic.end());
}

std::vector<SimTraffic> SimBackend::Traffic(SimProduct product) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    std::vector<SimTraffic> out;
    for (const auto& t : state_->traffic)
        if (t.product == product) out.push_back(t);
    return out;
}

void SimBackend::ClearTraffic() {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->traffic.clear();
    // Also clears the per-thread write counts, so RequestsFromThread starts again at 0; the
    // sequence number is not reset.
    state_->writesBy.clear();
}

void SimBackend::SetTrafficLimit(size_t entries) {
    std::lock_guard<std::mutex> lk(state_->mu);
    // A limit of 0 stops keeping traffic; the oldest entries beyond the new limit are dropped now.
    state_->trafficLimit = entries;
    while (state_->traffic.size() > entries) state_->traffic.pop_front();
}

// Sums the thread's Write calls over all products since the last ClearTraffic.
unsigned SimBackend::RequestsFromThread(std::thread::id thread) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    const auto it = state_->writesBy.find(thread);
    unsigned n = 0;
    if (it != state_->writesBy.end())
        for (unsigned c : it->second) n += c;
    return n;
}

unsigned SimBackend::RequestsFromThread(SimProduct product, std::thread::id thread) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    const auto it = state_->writesBy.find(thread);
    return it == state_->writesBy.end() ? 0 : it->second[size_t(product)];
}

}  // namespace quorix
