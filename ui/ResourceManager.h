#pragma once
// Process-wide resources of the toolkit: the skin folder, the language table and the
// text-query callback. Tests call Reset().

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorix {

// Asks the program for a text id's text (empty: not known).
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual std::string QueryControlText(std::string_view id, std::string_view type) = 0;
};

class CResourceManager {
public:
    static CResourceManager& GetInstance();
    void Reset();

    // Folder of description files and images; ends with '/'.
    void SetResourcePath(std::string path);
    const std::string& GetResourcePath() const { return resourcePath_; }
    // A resource name relative to the skin folder, or an absolute path as it is.
    std::string ResolvePath(std::string_view name) const;

    void SetTextQueryInterface(IQueryControlText* query) { query_ = query; }
    void SetLanguage(std::string name) { language_ = std::move(name); }
    const std::string& GetLanguage() const { return language_; }
    // Loads a language file (relative to the skin folder or absolute), replacing the table.
    bool LoadLanguage(std::string_view file);
    // Shows every language-key text of every window again.
    void ReloadText();

    // The text to show for a control text: the language table's entry for a key, else the
    // text-query callback's answer, else the text as written.
    std::string GetText(std::string_view text) const;
    bool HasKey(std::string_view key) const;

private:
    CResourceManager() = default;
    bool LoadLanguageFile(const std::string& path, int depth);

    std::string resourcePath_;
    std::string language_;
    std::map<std::string, std::string, std::less<>> texts_;
    IQueryControlText* query_ = nullptr;
};

}  // namespace quorix
