#ifndef QEL_IMPORT_OUTPUT_FILES_H
#define QEL_IMPORT_OUTPUT_FILES_H

#include <string>

#include "scene_conversion.h"

namespace QelImport {

// Writes the EKB file at outPath and the conversion's external images
// beside it, then points their bitmaps at the names chosen there. An image
// keeps its name unless a different file of that name is already there
// (then "-2", "-3", ... go before its extension); a file with the same
// bytes is used as it is. Every file is written under a temporary name and
// renamed when complete, so on failure (an ImportError naming the path)
// nothing new is left behind and an earlier file at outPath is untouched.
void writeConversion(Conversion& conversion, const std::string& outPath);

// The folder of a path: "." for a bare name, "/" for one in the root.
std::string directoryOf(const std::string& path);

} // namespace QelImport

#endif
