#ifndef QEL_IMPORT_CONVERSION_REPORT_H
#define QEL_IMPORT_CONVERSION_REPORT_H

#include <set>
#include <string>
#include <vector>

namespace QelImport {

// What a file held and what its conversion kept, dropped and changed, as
// lines for --info. Every drop is also a warning the program prints.
class ConversionReport {
public:
    void held(const std::string& line);
    void kept(const std::string& line);
    void dropped(const std::string& line);
    void changed(const std::string& line);

    const std::vector<std::string>& heldLines() const { return heldList; }
    const std::vector<std::string>& keptLines() const { return keptList; }
    const std::vector<std::string>& droppedLines() const { return droppedList; }
    const std::vector<std::string>& changedLines() const { return changedList; }

    // "holds:", "kept:", "dropped:", "changed:" sections, two spaces before
    // each line; an empty section says "  nothing".
    std::string infoText() const;

private:
    std::vector<std::string> heldList, keptList, droppedList, changedList;
};

// Ids that stay unique within one kind of record, made from the names a
// file gives. Characters that asset descriptors give a meaning to (";",
// "{", "}", "?") and control characters become "_"; an empty name takes
// the fallback; a taken id gets "#2", "#3", ... appended.
class IdSet {
public:
    std::string unique(const std::string& name, const std::string& fallback);

private:
    std::set<std::string> taken;
};

// The name with descriptor-significant and control characters replaced.
std::string descriptorSafe(const std::string& name);

} // namespace QelImport

#endif
