// quorix-send: lets games and scripts talk to the running program.
//
//   quorix-send NAME WPARAM LPARAM [--to TITLE] [--wait MS]
//   quorix-send --copydata DWDATA FILE --to TITLE [--wait MS]
//   quorix-send --list
//
// NAME is a registered message name ("Game_Start") or its symbol
// ("UWM_LIGHT_CONTROL_REQUEST_MSG"). Without --to the message is broadcast to every window.
// Exit code: 0 delivered (to at least one window), 1 not delivered, 2 bad arguments.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/RegisteredMessages.h"
#include "platform/MessageBus.h"

using namespace quorix;

namespace {

// Returns 2, the bad-arguments exit code, so callers can end with return Usage().
int Usage() {
    std::fputs(
        "usage: quorix-send NAME WPARAM LPARAM [--to TITLE] [--wait MS]\n"
        "       quorix-send --copydata DWDATA FILE --to TITLE [--wait MS]\n"
        "       quorix-send --list\n",
        stderr);
    return 2;
}

// Decimal or 0x-prefixed hexadecimal, optionally negative.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    // The 0x prefix is taken only when a digit could follow it (size > 2). So a bare "0x" is read
    // in base 10 and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    unsigned long long value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end check rejects trailing text: "12abc" fails. Because from_chars reads unsigned
    // values, a '+' or a second '-' also fails.
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    if (negative) {
        if (value > static_cast<unsigned long long>(INT64_MAX) + 1) return false;
        // Writing it as -(value - 1) - 1 reaches INT64_MIN without overflowing. For
        // "-9223372036854775808", value is 2^63, value - 1 is INT64_MAX, and negating that and
        // subtracting 1 gives INT64_MIN.
        out = static_cast<T>(-static_cast<int64_t>(value - 1) - 1);
    } else {
        out = static_cast<T>(value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    // --list works only as the sole argument. Anywhere else it becomes a positional, and the name
    // lookup rejects it.
    if (args.size() == 1 && args[0] == "--list") {
        for (std::string_view name : kRegisteredMessageNames) std::printf("%.*s\n", int(name.size()), name.data());
        return 0;
    }

    std::string to;
    int waitMs = -1;
    std::vector<std::string_view> positional;
    bool copyData = false;
    // Options may sit anywhere among the positionals, and a repeated option keeps its last value.
    // A trailing "--to" or "--wait" with nothing after it is treated as a positional.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size()) {
            to = args[++i];
        } else if (args[i] == "--wait" && i + 1 < args.size()) {
            // waitMs stays at -1 unless --wait is given. A negative or unreadable value is a usage
            // error.
            if (!ParseNumber(args[++i], waitMs) || waitMs < 0) return Usage();
        } else if (args[i] == "--copydata") {
            copyData = true;
        } else {
            positional.push_back(args[i]);
        }
    }

    BusMessage message;
    if (copyData) {
        if (positional.size() != 2 || to.empty()) return Usage();
        message.kind = BusMessage::Kind::CopyData;
        // The DWDATA number travels in wParam, and the file's bytes travel in data.
        if (!ParseNumber(positional[0], message.wParam)) return Usage();
        std::ifstream in(std::string(positional[1]), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quorix-send: cannot read %.*s\n", int(positional[1].size()), positional[1].data());
            return 2;
        }
        // Reads the whole file as raw bytes; the size limit is checked only after everything is
        // read.
        message.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (message.data.size() > kBusMaxData) {
            std::fprintf(stderr, "quorix-send: copy data is larger than %zu bytes\n", kBusMaxData);
            return 2;
        }
    } else {
        if (positional.size() != 3) return Usage();
        // An empty result means the argument is neither a registered name nor its symbol.
        std::string_view name = RegisteredNameForSymbol(positional[0]);
        if (name.empty()) {
            std::fprintf(stderr, "quorix-send: %.*s is not a registered message (see --list)\n",
                         int(positional[0].size()), positional[0].data());
            return 2;
        }
        message.name = name;
        if (!ParseNumber(positional[1], message.wParam) || !ParseNumber(positional[2], message.lParam)) return Usage();
    }

    MessageBus bus = MessageBus::ForUser();
    // An unusable bus counts as not delivered (1), not as bad arguments.
    if (!bus.Usable()) {
        std::fputs("quorix-send: the message bus folder is not usable\n", stderr);
        return 1;
    }
    if (to.empty()) {
        // This runs after the bus is opened, so an unusable bus reports 1 before this misuse can
        // report 2.
        if (waitMs >= 0) return Usage();  // a broadcast never waits
        // Succeeds when at least one window received the broadcast.
        return bus.Broadcast(message) > 0 ? 0 : 1;
    }
    if (waitMs >= 0) {
        // When --wait is given, the reply value is printed to stdout. No result (nothing answered
        // within the wait) exits with 1.
        auto result = bus.Send(to, message, waitMs);
        if (!result) return 1;
        std::printf("%lld\n", static_cast<long long>(*result));
        return 0;
    }
    return bus.Post(to, message) ? 0 : 1;
}
