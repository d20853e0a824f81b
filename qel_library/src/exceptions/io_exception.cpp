/*
 * IOException prefixes its details with an I/O marker and passes the result on as the plain
 * Exception message.
 */
#include "qel/exceptions/io_exception.h"

namespace QEL {

IOException::IOException(String details) : Exception("I/O-Exception occured: " + details) {}

} // namespace QEL
