/*
 * The message is built up in layers, giving "I/O-Exception occured: File not found: " followed by
 * the name.
 */
#include "qel/exceptions/file_not_found_exception.h"

namespace QEL {

FileNotFoundException::FileNotFoundException(String fileName) : IOException("File not found: " + fileName) {}

} // namespace QEL
