/*
 * Adds each font in kPrivateFontFiles that is readable under the program folder and keeps its id,
 * so RemoveAll, which the destructor also runs, removes exactly those fonts.
 */
#include "app/PrivateFonts.h"

#include <unistd.h>

#include "ui/Application.h"

namespace quorix {

int PrivateFonts::Load(const std::string& programFolder) {
    int added = 0;
    for (const char* name : kPrivateFontFiles) {
        // The name is joined to the folder without a separator, so programFolder must end with
        // one.
        const std::string path = programFolder + name;
        if (::access(path.c_str(), R_OK) != 0) continue;
        int id = CUiApplication::AddPrivateFont(path);
        if (id < 0) continue;
        ids_.push_back(id);
        ++added;
    }
    return added;
}

void PrivateFonts::RemoveAll() {
    while (!ids_.empty()) {
        CUiApplication::RemovePrivateFont(ids_.back());
        ids_.pop_back();
    }
}

}  // namespace quorix
