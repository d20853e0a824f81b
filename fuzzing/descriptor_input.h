#ifndef QEL_FUZZ_DESCRIPTOR_INPUT_H
#define QEL_FUZZ_DESCRIPTOR_INPUT_H

#include <string>
#include <utility>
#include <vector>

// The descriptor harness's input: a request and the files it may find.
//
//   <type letter><descriptor>\n
//   @@<file name>\n<file contents>    (repeated; contents end at the next "\n@@")
//
// A text form, so that mutations of names and descriptors stay readable and
// a dictionary of "{", ";", "}" and "@@" helps. Type letters: B bitmap,
// T 2D texture, X text, V vertex shader, F fragment shader, P program,
// S scene, C cube texture (no loader: always the proxy's report).
namespace QELFuzz {

typedef std::vector<std::pair<std::string, std::string>> NamedFiles;

const char* const FILE_SEPARATOR = "\n@@";

struct DescriptorInput {
    char type = 0;
    std::string descriptor;
    NamedFiles files;
};

inline std::string encodeDescriptorInput(const DescriptorInput& input) {
    std::string out(1, input.type);
    out += input.descriptor;
    for (const auto& f : input.files)
        out += FILE_SEPARATOR + f.first + "\n" + f.second;
    return out;
}

inline DescriptorInput decodeDescriptorInput(const std::string& bytes) {
    DescriptorInput input;
    if (bytes.empty())
        return input;
    input.type = bytes[0];
    size_t next = bytes.find(FILE_SEPARATOR);
    size_t lineEnd = bytes.find('\n', 1);
    input.descriptor = bytes.substr(1, (lineEnd == std::string::npos ? bytes.size() : lineEnd) - 1);
    const size_t separator = std::string(FILE_SEPARATOR).size();
    while (next != std::string::npos) {
        size_t start = next + separator;
        next = bytes.find(FILE_SEPARATOR, start);
        std::string record = bytes.substr(start, next == std::string::npos ? std::string::npos : next - start);
        size_t nameEnd = record.find('\n');
        if (nameEnd == std::string::npos)
            input.files.push_back({record, std::string()});
        else
            input.files.push_back({record.substr(0, nameEnd), record.substr(nameEnd + 1)});
    }
    return input;
}

} // namespace QELFuzz

#endif
