#ifndef QEL_TEST_UPLOAD_LOG_H
#define QEL_TEST_UPLOAD_LOG_H

#include <string>
#include <vector>

// Texture uploads and shader compilations as they reach the driver: the
// suite links with -Wl,--wrap for each call, which is recorded here and
// forwarded to the real entry point.
struct Upload {
    std::string call; // "glTexImage2D" or "glCompressedTexImage2D"
    int level;
    int width;
    int height;
    unsigned format;
    bool operator==(const Upload& o) const {
        return call == o.call && level == o.level && width == o.width && height == o.height && format == o.format;
    }
};

std::vector<Upload>& uploads();
int& compileCount();

#endif
