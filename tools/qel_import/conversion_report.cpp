/*
 * Gathers report lines into four lists, kept in the order they are reported, and renders them as
 * one text; IdSet turns names from a file into ids that never repeat within one set.
 */
#include "conversion_report.h"

namespace QelImport {

void ConversionReport::held(const std::string& line) { heldList.push_back(line); }
void ConversionReport::kept(const std::string& line) { keptList.push_back(line); }
void ConversionReport::dropped(const std::string& line) { droppedList.push_back(line); }
void ConversionReport::changed(const std::string& line) { changedList.push_back(line); }

std::string ConversionReport::infoText() const {
    std::string out;
    const std::pair<const char*, const std::vector<std::string>*> sections[] = {
        {"holds", &heldList}, {"kept", &keptList}, {"dropped", &droppedList}, {"changed", &changedList}};
    for (const auto& section : sections) {
        out += std::string(section.first) + ":\n";
        if (section.second->empty())
            out += "  nothing\n";
        for (const std::string& line : *section.second)
            out += "  " + line + "\n";
    }
    return out;
}

std::string descriptorSafe(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == ';' || c == '{' || c == '}' || c == '?' || (unsigned char)c < 0x20 || c == 0x7f)
            c = '_';
    return out;
}

std::string IdSet::unique(const std::string& name, const std::string& fallback) {
    std::string base = descriptorSafe(name.empty() ? fallback : name);
    std::string id = base;
    // The insert fails while the id is taken, so the suffix counts up from 2. Three names "wheel"
    // give "wheel", "wheel#2" and "wheel#3", and a later literal "wheel#2" then becomes
    // "wheel#2#2".
    for (unsigned n = 2; !taken.insert(id).second; n++)
        id = base + "#" + std::to_string(n);
    return id;
}

} // namespace QelImport
