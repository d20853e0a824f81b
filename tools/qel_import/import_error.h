#ifndef QEL_IMPORT_IMPORT_ERROR_H
#define QEL_IMPORT_IMPORT_ERROR_H

#include <stdexcept>
#include <string>

namespace QelImport {

// The one problem that stops a conversion; its text names what is wrong,
// the program puts the input file's name in front of it.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& problem) : std::runtime_error(problem) {}
};

} // namespace QelImport

#endif
