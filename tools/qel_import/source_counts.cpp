/*
 * Finds how many vertices, faces and triangle-strip triangles a PLY file states, so that what
 * assimp produced can be measured against it. parseHeader reads the text header into a Header
 * holding the format, the elements with their properties, and the offset where the body begins.
 * sourceCounts takes vertex and face counts straight from the header and walks the body with
 * BodyReader only when a tristrips element exists, passing over earlier elements to reach it.
 * primitiveShortfall turns those counts into a message when fewer than 90% came out. Any other
 * extension, or a header that does not parse, leaves the counts default-constructed.
 */
#include "source_counts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace QelImport {

namespace {

// A PLY header is a few lines; a longer one is not read.
const size_t MAX_HEADER = 64 * 1024;

// Byte width and signedness of one PLY scalar type; typeNamed returns a size of 0 for an unknown
// name, and parseHeader rejects the header on that.
struct Type {
    unsigned size = 0; // 0 for an unknown name
    char kind = 0;     // 'i' signed, 'u' unsigned, 'f' floating point
};

Type typeNamed(const std::string& name) {
    static const struct {
        const char* name;
        Type type;
    } TYPES[] = {{"char", {1, 'i'}},   {"int8", {1, 'i'}},   {"uchar", {1, 'u'}},   {"uint8", {1, 'u'}},
                 {"short", {2, 'i'}},  {"int16", {2, 'i'}},  {"ushort", {2, 'u'}},  {"uint16", {2, 'u'}},
                 {"int", {4, 'i'}},    {"int32", {4, 'i'}},  {"uint", {4, 'u'}},    {"uint32", {4, 'u'}},
                 {"float", {4, 'f'}},  {"float32", {4, 'f'}}, {"double", {8, 'f'}}, {"float64", {8, 'f'}}};
    for (const auto& t : TYPES)
        if (name == t.name)
            return t.type;
    return Type();
}

struct Property {
    bool list = false;
    Type count; // of a list
    Type item;
};

struct Element {
    std::string name;
    unsigned long long count = 0;
    std::vector<Property> properties;
};

enum class Format { TEXT, LITTLE, BIG };

struct Header {
    Format format = Format::TEXT;
    std::vector<Element> elements;
    // Offset from the start of the file, because parseHeader reads its text from position 0.
    std::streamoff bodyStart = 0;
};

// A short file sets eof and fail on the stream after the read, so clear() is needed before
// sourceCounts can seek. A header that has no end_header within MAX_HEADER bytes is refused.
bool parseHeader(std::ifstream& in, Header& header) {
    std::string text(MAX_HEADER, '\0');
    in.read(&text[0], (std::streamsize)text.size());
    text.resize((size_t)in.gcount());
    in.clear();
    std::istringstream lines(text);
    std::string line;
    bool first = true, formatSeen = false;
    while (std::getline(lines, line)) {
        // CRLF headers would otherwise leave "\r" on the last word, so "ascii\r" would not match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (first) {
            // The first line must be "ply"; comment and obj_info lines are not recognised and pass
            // through unchanged.
            if (word != "ply")
                return false;
            first = false;
        } else if (word == "format") {
            std::string name;
            words >> name;
            if (name == "ascii")
                header.format = Format::TEXT;
            else if (name == "binary_little_endian")
                header.format = Format::LITTLE;
            else if (name == "binary_big_endian")
                header.format = Format::BIG;
            else
                return false;
            formatSeen = true;
        } else if (word == "element") {
            Element e;
            if (!(words >> e.name >> e.count))
                return false;
            header.elements.push_back(e);
        } else if (word == "property") {
            if (header.elements.empty())
                return false;
            Property p;
            std::string type;
            words >> type;
            if (type == "list") {
                std::string countType, itemType;
                words >> countType >> itemType;
                p.list = true;
                p.count = typeNamed(countType);
                p.item = typeNamed(itemType);
                // The count is used as a list length, so it must be an integer type.
                if (!p.count.size || p.count.kind == 'f' || !p.item.size)
                    return false;
            } else {
                p.item = typeNamed(type);
                if (!p.item.size)
                    return false;
            }
            header.elements.back().properties.push_back(p);
        } else if (word == "end_header") {
            // tellg is -1 when end_header is the last text with no newline after it, because
            // getline then hit the end; the body offset would be unknown.
            if (!formatSeen || lines.tellg() < 0)
                return false;
            header.bodyStart = (std::streamoff)lines.tellg();
            return true;
        }
    }
    return false;
}

// Reads the values of a PLY body, ASCII or binary, never past its end.
class BodyReader {
public:
    BodyReader(std::ifstream& in, Format format, unsigned long long size) : in(in), format(format), size(size) {}

    // One value; false at the end of the file or on a malformed one.
    bool value(const Type& type, long long& out) {
        // A whole token must parse, so "3x" fails. A token longer than 64 characters is refused.
        if (format == Format::TEXT) {
            std::string token;
            if (!(in >> token) || token.size() > 64)
                return false;
            // Floating-point values are passed over, never used as counts.
            char* end = nullptr;
            if (type.kind == 'f') {
                std::strtod(token.c_str(), &end);
                out = 0;
            } else {
                out = std::strtoll(token.c_str(), &end, 10);
            }
            return end && *end == '\0';
        }
        unsigned char b[8];
        if (!in.read(reinterpret_cast<char*>(b), type.size))
            return false;
        // Byte i of the value is placed at bits 8*i; for BIG the bytes are taken in reverse. For
        // example, int16 bytes FF FE in big endian give 0xFFFE.
        unsigned long long bits = 0;
        for (unsigned i = 0; i < type.size; i++)
            bits |= (unsigned long long)b[format == Format::LITTLE ? i : type.size - 1 - i] << (8 * i);
        if (type.kind == 'f')
            out = 0;
        else if (type.kind == 'i' && type.size < 8 && (bits >> (8 * type.size - 1)) & 1)
            out = (long long)(bits | (~0ull << (8 * type.size)));
        else
            out = (long long)bits;
        return true;
    }

    // Passes over one whole element.
    bool skip(const Element& e) {
        // Items without properties take no bytes, however many are claimed.
        if (e.properties.empty())
            return true;
        // An element with no list properties has a fixed row size, so in a binary body it can be
        // passed over with a single seek.
        bool fixed = true;
        unsigned long long row = 0;
        for (const Property& p : e.properties) {
            fixed = fixed && !p.list;
            row += p.item.size;
        }
        if (format != Format::TEXT && fixed) {
            std::streamoff at = in.tellg();
            // The count is compared with the remaining bytes divided by the row size, so that row
            // * count cannot overflow. row is never 0 here, because every parsed property has a
            // nonzero size.
            if (at < 0 || (row && e.count > (size - (unsigned long long)at) / row))
                return false;
            return (bool)in.seekg((std::streamoff)(row * e.count), std::ios::cur);
        }
        // ASCII bodies and rows that contain lists are read value by value, with each list length
        // taken from its count.
        long long v;
        for (unsigned long long i = 0; i < e.count; i++)
            for (const Property& p : e.properties) {
                long long n = 1;
                if (p.list && (!value(p.count, n) || n < 0))
                    return false;
                for (long long k = 0; k < n; k++)
                    if (!value(p.item, v))
                        return false;
            }
        return true;
    }

    // The triangles of a strip element: each list is strips of indices
    // separated by negative ones (or an unsigned type's largest value).
    bool stripTriangles(const Element& e, unsigned long long& triangles) {
        if (e.properties.empty())
            return true;
        long long v;
        for (unsigned long long i = 0; i < e.count; i++)
            for (const Property& p : e.properties) {
                long long n = 1;
                if (p.list && (!value(p.count, n) || n < 0))
                    return false;
                long long run = 0;
                for (long long k = 0; k < n; k++) {
                    if (!value(p.item, v))
                        return false;
                    // A negative value, or the largest value of a narrower unsigned type (255 for
                    // uchar, 65535 for uint16), ends a strip.
                    bool restart = v < 0 || (p.item.kind == 'u' && p.item.size < 8 &&
                                             (unsigned long long)v == (1ull << (8 * p.item.size)) - 1);
                    // Values of non-list properties are read so that the reader keeps its place,
                    // but they add no triangles.
                    if (!p.list)
                        continue;
                    if (restart) {
                        // A strip of run indices forms run - 2 triangles. For example, 0 1 2 3 -1
                        // 4 5 6 gives 2 triangles here, then 1 more at the end of the list, for a
                        // total of 3.
                        triangles += run > 2 ? (unsigned long long)(run - 2) : 0;
                        run = 0;
                    } else {
                        run++;
                    }
                }
                triangles += run > 2 ? (unsigned long long)(run - 2) : 0;
            }
        return true;
    }

private:
    std::ifstream& in;
    Format format;
    unsigned long long size;
};

} // namespace

// Returns "" when there is no dot after the last slash, so "dir.v/model" has no extension.
std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e)
        c = (char)tolower((unsigned char)c);
    return e;
}

SourceCounts sourceCounts(const std::string& path) {
    SourceCounts counts;
    if (lowerExtension(path) != "ply")
        return counts;
    std::ifstream in(path, std::ios::binary);
    Header header;
    if (!in || !parseHeader(in, header))
        return counts;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // A body start past the end of the file means the file is truncated, so the counts stay
    // unknown.
    if (size < header.bodyStart)
        return counts;
    unsigned long long faces = 0, strips = 0, stripTriangles = 0;
    bool hasFaces = false;
    for (const Element& e : header.elements) {
        if (e.name == "vertex")
            counts.vertices = e.count;
        else if (e.name == "face")
            faces = e.count, hasFaces = true;
        else if (e.name == "tristrips")
            strips = e.count, hasFaces = true;
    }
    // Face counts come from the header alone; the body is read only to count the triangles inside
    // strips.
    if (strips) {
        in.seekg(header.bodyStart);
        BodyReader body(in, header.format, (unsigned long long)size);
        for (const Element& e : header.elements) {
            if (e.name == "tristrips") {
                if (!body.stripTriangles(e, stripTriangles))
                    return counts;
                // Elements after the strips are not read.
                break;
            }
            if (!body.skip(e))
                return counts;
        }
    }
    counts.known = true;
    // A file with neither a face nor a tristrips element is treated as points, one for each
    // vertex.
    counts.points = !hasFaces;
    counts.primitives = hasFaces ? faces + stripTriangles : counts.vertices;
    counts.description = "PLY: " + std::to_string(counts.vertices) + " vertices, " + std::to_string(faces) + " faces";
    if (strips)
        counts.description += ", " + std::to_string(strips) + " triangle strips of " + std::to_string(stripTriangles) +
                              " triangles";
    return counts;
}

std::string primitiveShortfall(const SourceCounts& source, unsigned long long written) {
    // Comparing in long double avoids overflow. With 1000 primitives, 899 written gives a message,
    // while 900 gives "".
    if (!source.known || (long double)written >= 0.9L * (long double)source.primitives)
        return "";
    return std::to_string(written) + " of the " + std::to_string(source.primitives) +
           (source.points ? " points" : " faces") +
           " the file holds came out of assimp (" + source.description + ")";
}

} // namespace QelImport
