/*
 * Keeps the process-wide skin folder and language table. Resource names resolve against the
 * folder. Language files fill a key-to-text map, following Include elements down to a bounded
 * depth. GetText looks a text up in that map before it asks the query callback. ReloadText walks
 * every live window manager so that controls read their texts again after a new table is loaded.
 */
#include "ui/ResourceManager.h"

#include "platform/DebugSink.h"
#include "ui/Control.h"
#include "ui/PaintManager.h"

#include <pugixml.hpp>

namespace quorix {

namespace {
// The root file loads at depth 0 and includes at depths 1 to 8. A ninth level is refused, so an
// include cycle ends there.
constexpr int kMaxIncludeDepth = 8;  // a file that includes itself must not loop
}

CResourceManager& CResourceManager::GetInstance() {
    static CResourceManager manager;
    return manager;
}

void CResourceManager::Reset() {
    resourcePath_.clear();
    language_.clear();
    texts_.clear();
    query_ = nullptr;
}

void CResourceManager::SetResourcePath(std::string path) {
    // "skin" becomes "skin/". An empty path stays empty, so ResolvePath then returns names
    // unchanged.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    resourcePath_ = std::move(path);
}

std::string CResourceManager::ResolvePath(std::string_view name) const {
    // An empty name or an absolute path is returned as given.
    if (name.empty() || name.front() == '/') return std::string(name);
    return resourcePath_ + std::string(name);
}

bool CResourceManager::LoadLanguage(std::string_view file) {
    // The old table is cleared before the load, so a file that fails to load leaves the table
    // empty.
    texts_.clear();
    return LoadLanguageFile(ResolvePath(file), 0);
}

bool CResourceManager::LoadLanguageFile(const std::string& path, int depth) {
    if (depth > kMaxIncludeDepth) return false;
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        DebugOutput("language file not loaded: " + path);
        return false;
    }
    pugi::xml_node root = doc.child("Language");
    if (!root) return false;
    for (pugi::xml_node node : root.children()) {
        std::string_view tag = node.name();
        if (tag == "Include") {
            // The include's result is ignored: a missing include only loses its own texts. Texts
            // that come after it in this file override its entries.
            LoadLanguageFile(ResolvePath(node.attribute("file").as_string()), depth + 1);
        } else if (tag == "Text") {
            std::string key = node.attribute("key").as_string();
            // For a duplicate key, the last entry read wins. Text elements without a key are
            // skipped.
            if (!key.empty()) texts_[key] = node.text().as_string();
        }
    }
    return true;
}

void CResourceManager::ReloadText() {
    for (CPaintManagerUI* m : CPaintManagerUI::Managers())
        if (CControlUI* root = m->GetRoot()) root->ReloadText();
}

bool CResourceManager::HasKey(std::string_view key) const { return texts_.find(key) != texts_.end(); }

std::string CResourceManager::GetText(std::string_view text) const {
    // An empty text returns at once, without asking the callback.
    if (text.empty()) return {};
    auto it = texts_.find(text);
    if (it != texts_.end()) return it->second;
    if (query_) {
        // The callback gets an empty type. An empty answer falls through to the text as written.
        std::string answer = query_->QueryControlText(text, {});
        if (!answer.empty()) return answer;
    }
    return std::string(text);
}

}  // namespace quorix
