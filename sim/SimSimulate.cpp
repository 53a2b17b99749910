// QUORIX_SIMULATE: the list of virtual devices the program runs on instead of hidraw.

#include "sim/SimBackend.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quorix {

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 in std::tolower's valid
// range. Callers lowercase the whole list and the timing text, so matching is case-blind:
// "Keyboard:USB" and "keyboard:usb" parse the same.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Builds the "known" part of error messages: each product name in enum order, each followed by ",
// ", then the fixed group names. Because the loop always adds the separator, the fixed tail joins
// without a doubled or trailing comma.
std::string KnownNames() {
    std::string s;
    for (int i = 0; i < kSimProductCount; ++i) {
        s += SimProductName(SimProduct(i));
        s += ", ";
    }
    return s + "keyboard+receiver, mouse+receiver, mouse-3325+receiver, keyboard-noscreen+receiver, all";
}

// Appends the products a lowercased name stands for and returns true, or appends nothing and
// returns false. Single product names are checked first, then the "+receiver" pairs (wired first,
// then receiver), then "all". "all" means the four wired or standalone products with no receivers.
// It appends without clearing `out`.
bool Expand(const std::string& name, std::vector<SimProduct>& out) {
    for (int i = 0; i < kSimProductCount; ++i)
        if (name == SimProductName(SimProduct(i))) {
            out.push_back(SimProduct(i));
            return true;
        }
    if (name == "keyboard+receiver") {
        out.push_back(SimProduct::KeyboardWired);
        out.push_back(SimProduct::KeyboardReceiver);
        return true;
    }
    if (name == "mouse+receiver") {
        out.push_back(SimProduct::MouseWired);
        out.push_back(SimProduct::MouseReceiver);
        return true;
    }
    if (name == "mouse-3325+receiver") {
        out.push_back(SimProduct::Mouse3325Wired);
        out.push_back(SimProduct::Mouse3325Receiver);
        return true;
    }
    if (name == "keyboard-noscreen+receiver") {
        out.push_back(SimProduct::KeyboardNoScreenWired);
        out.push_back(SimProduct::KeyboardNoScreenReceiver);
        return true;
    }
    if (name == "all") {
        for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseWired, SimProduct::MousePad,
                             SimProduct::Headset})
            out.push_back(p);
        return true;
    }
    return false;
}

// A linear search keeps the order of first insertion and drops repeats; the lists hold only a few
// products.
template <class T>
void AddOnce(std::vector<T>& v, T item) {
    if (std::find(v.begin(), v.end(), item) == v.end()) v.push_back(item);
}

// One list item: a name with its ":option" suffixes.
bool AddItem(const std::string& item, SimSetup& setup, std::string* error) {
    // Splits on every colon and keeps empty parts. "mouse:usb:silent-after=0.5" gives {"mouse",
    // "usb", "silent-after=0.5"}, and "keyboard::usb" gives an empty option that later fails as
    // unknown. `parts` always gets at least one element, so parts[0] exists even for an item with
    // no colon.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = item.find(':', start);
        parts.push_back(item.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    std::vector<SimProduct> named;
    // A name is checked before its options, so an unknown device is reported even if its options
    // are also wrong.
    if (!Expand(parts[0], named)) {
        if (error) *error = "QUORIX_SIMULATE: unknown device \"" + parts[0] + "\" (known: " + KnownNames() + ")";
        return false;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        // Options apply to every product the name expanded to: "mouse+receiver:usb" gives USB
        // timing to both the wired mouse and its receiver.
        if (option == "usb") {
            for (SimProduct p : named) AddOnce(setup.usbTiming, p);
        } else if (option == "old-firmware") {
            // Firmware is set per model, not per product, and AddOnce keeps each model once.
            // Products whose model is not a keyboard are skipped, and the item fails only when
            // none of its products is a keyboard model.
            bool keyboard = false;
            for (SimProduct p : named) {
                const SimModel m = SimModelOf(p);
                if (m != SimModel::Keyboard && m != SimModel::KeyboardNoScreen) continue;
                AddOnce(setup.oldFirmware, m);
                keyboard = true;
            }
            if (!keyboard) {
                if (error) *error = "QUORIX_SIMULATE: \"old-firmware\" is for keyboards, not \"" + parts[0] + "\"";
                return false;
            }
        } else if (option.rfind("silent-after=", 0) == 0) {
            // Seconds, fractions allowed (tests use a fraction of a second).
            const std::string number = option.substr(13);
            char* end = nullptr;
            // Rejects an empty number, trailing text such as "2s" (strtod stops before 's', so
            // *end is not the terminator), infinity, NaN, negatives and more than a million
            // seconds. Whitespace cannot appear here because the list was already split on it.
            const double seconds = number.empty() ? -1 : std::strtod(number.c_str(), &end);
            if (number.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
                if (error)
                    *error = "QUORIX_SIMULATE: \"silent-after\" needs a number of seconds, not \"" + number +
                             "\" (on \"" + parts[0] + "\")";
                return false;
            }
            // Rounds to milliseconds: "0.25" gives 250 and "0.0004" gives 0. The upper bound of
            // 1e6 s gives 1e9 ms, which still fits in an int.
            const int ms = int(std::lround(seconds * 1000));
            for (SimProduct p : named) {
                auto& list = setup.silentAfter;
                // Drops any earlier entry for the same product, so the last silent-after given for
                // a product wins.
                list.erase(std::remove_if(list.begin(), list.end(), [p](const SimSetup::Silent& s) { return s.product == p; }),
                           list.end());
                list.push_back({p, ms});
            }
        } else {
            if (error)
                *error = "QUORIX_SIMULATE: unknown option \"" + option + "\" on \"" + parts[0] +
                         "\" (known: usb, old-firmware, silent-after=S)";
            return false;
        }
    }
    // Products are added only after every option passed, so a failing item adds none of its names.
    // Repeats are removed later in ParseSimulateSetup.
    for (SimProduct p : named) setup.products.push_back(p);
    return true;
}

}  // namespace

// Parses with no timing text and returns only the products. On failure `products` is emptied, not
// left with a partial list.
bool ParseSimulateList(const std::string& list, std::vector<SimProduct>& products, std::string* error) {
    SimSetup setup;
    const bool ok = ParseSimulateSetup(list, "", setup, error);
    products = ok ? setup.products : std::vector<SimProduct>{};
    return ok;
}

bool ParseSimulateSetup(const std::string& list, const std::string& timingText, SimSetup& setup,
                        std::string* error) {
    // Starts from an empty setup so nothing from an earlier call remains. On failure the setup may
    // still hold the items parsed before the bad one.
    setup = SimSetup{};
    std::vector<SimProduct>& products = setup.products;
    std::string word;
    auto flush = [&]() -> bool {
        if (word.empty()) return true;
        const std::string item = Lower(word);
        word.clear();
        return AddItem(item, setup, error);
    };
    // Commas, semicolons and any whitespace all separate items. Runs of separators give empty
    // words, which flush skips: "Keyboard, mouse;;all" yields three items.
    for (char c : list) {
        if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            if (!flush()) return false;
        } else {
            word += c;
        }
    }
    // The last word has no separator after it, so it needs its own flush.
    if (!flush()) return false;
    if (products.empty()) {
        if (error) *error = "QUORIX_SIMULATE names no device (known: " + KnownNames() + ")";
        return false;
    }
    // Keep the first mention of each product.
    std::vector<SimProduct> unique;
    // Because duplicates are removed after all items are read, "keyboard all" lists the wired
    // keyboard once, in first place.
    for (SimProduct p : products) AddOnce(unique, p);
    products = unique;

    // The timing text is lowercased and trimmed at both ends. If it is all whitespace, the first
    // erase empties it, and the second then erases from npos + 1, which is 0, on an empty string.
    // "usb" applies to the deduplicated products, while an empty string or "instant" keeps the
    // default.
    std::string timing = Lower(timingText);
    timing.erase(0, timing.find_first_not_of(" \t\r\n"));
    timing.erase(timing.find_last_not_of(" \t\r\n") + 1);
    if (timing == "usb") {
        for (SimProduct p : products) AddOnce(setup.usbTiming, p);
    } else if (!timing.empty() && timing != "instant") {
        if (error) *error = "QUORIX_SIMULATE_TIMING: unknown timing \"" + timing + "\" (known: usb, instant)";
        return false;
    }
    return true;
}

// Both shorter overloads pass empty strings down to the four-argument form: no timing text and no
// state folder.
std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, std::string* error) {
    return CreateSimBackend(list, "", error);
}

std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, const std::string& timing, std::string* error) {
    return CreateSimBackend(list, timing, std::string(), error);
}

std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, const std::string& timing,
                                             const std::string& stateFolder, std::string* error) {
    // Timing, firmware versions and silence times are all set on the backend before the first Plug
    // call.
    SimSetup setup;
    if (!ParseSimulateSetup(list, timing, setup, error)) return nullptr;
    auto backend = std::make_unique<SimBackend>(stateFolder);
    for (SimProduct p : setup.usbTiming) backend->SetTiming(p, SimTiming::Usb);
    for (SimModel m : setup.oldFirmware) backend->SetFirmwareVersion(m, kSimOldKeyboardFirmware);
    for (const SimSetup::Silent& s : setup.silentAfter) backend->SetSilentAfter(s.product, s.ms);
    for (SimProduct p : setup.products) backend->Plug(p);
    return backend;
}

// QUORIX_SIMULATE_STATE wins when set and non-empty, and "none" in any case gives an empty folder.
// Otherwise the base is XDG_STATE_HOME if it is absolute. Failing that, it is HOME, then the
// password entry's home, then "/tmp", each followed by ".local/state". For example, HOME=/home/u
// and application "quorix" give "/home/u/.local/state/quorix/simulator/".
std::string SimStateFolderFromEnvironment(std::string_view applicationName) {
    auto withSlash = [](std::string path) {
        if (path.back() != '/') path.push_back('/');
        return path;
    };
    const char* named = std::getenv("QUORIX_SIMULATE_STATE");
    if (named != nullptr && named[0] != '\0') {
        const std::string text(named);
        return Lower(text) == "none" ? std::string() : withSlash(text);
    }
    if (applicationName.empty()) return {};
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] == '/')
            base = home;
        else if (passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
            base = pw->pw_dir;
        else
            base = "/tmp";
        base = withSlash(base) + ".local/state";
    }
    return withSlash(base) + std::string(applicationName) + "/simulator/";
}

// Returns null with `error` untouched when QUORIX_SIMULATE is unset or holds only separators and
// whitespace, which means simulation is off. A null result after that point means the list or
// timing failed to parse, and `error` then holds the reason.
std::unique_ptr<SimBackend> CreateSimBackendFromEnvironment(std::string* error, std::string_view applicationName) {
    const char* v = std::getenv("QUORIX_SIMULATE");
    if (v == nullptr) return nullptr;
    std::string text(v);
    if (text.find_first_not_of(" \t\r\n,;") == std::string::npos) return nullptr;
    const char* t = std::getenv("QUORIX_SIMULATE_TIMING");
    return CreateSimBackend(text, t ? std::string(t) : std::string(), SimStateFolderFromEnvironment(applicationName),
                            error);
}

}  // namespace quorix
