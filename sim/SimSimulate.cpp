// QUORIX_SIMULATE: the list of virtual devices the program runs on instead of hidraw.

#include "sim/SimBackend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorix {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string KnownNames() {
    std::string s;
    for (int i = 0; i < kSimProductCount; ++i) {
        s += SimProductName(SimProduct(i));
        s += ", ";
    }
    return s + "keyboard+receiver, mouse+receiver, mouse-3325+receiver, all";
}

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
    if (name == "all") {
        for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseWired, SimProduct::MousePad,
                             SimProduct::Headset})
            out.push_back(p);
        return true;
    }
    return false;
}

}  // namespace

bool ParseSimulateList(const std::string& list, std::vector<SimProduct>& products, std::string* error) {
    products.clear();
    std::string word;
    auto flush = [&]() -> bool {
        if (word.empty()) return true;
        const std::string name = Lower(word);
        word.clear();
        if (Expand(name, products)) return true;
        if (error) *error = "QUORIX_SIMULATE: unknown device \"" + name + "\" (known: " + KnownNames() + ")";
        return false;
    };
    for (char c : list) {
        if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            if (!flush()) return false;
        } else {
            word += c;
        }
    }
    if (!flush()) return false;
    if (products.empty()) {
        if (error) *error = "QUORIX_SIMULATE names no device (known: " + KnownNames() + ")";
        return false;
    }
    // Keep the first mention of each product.
    std::vector<SimProduct> unique;
    for (SimProduct p : products)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    products = unique;
    return true;
}

std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, std::string* error) {
    std::vector<SimProduct> products;
    if (!ParseSimulateList(list, products, error)) return nullptr;
    auto backend = std::make_unique<SimBackend>();
    for (SimProduct p : products) backend->Plug(p);
    return backend;
}

std::unique_ptr<SimBackend> CreateSimBackendFromEnvironment(std::string* error) {
    const char* v = std::getenv("QUORIX_SIMULATE");
    if (v == nullptr) return nullptr;
    std::string text(v);
    if (text.find_first_not_of(" \t\r\n,;") == std::string::npos) return nullptr;
    return CreateSimBackend(text, error);
}

}  // namespace quorix
