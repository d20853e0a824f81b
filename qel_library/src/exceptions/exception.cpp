/*
 * Exception carries one message string. The four-argument form appends the function, file and
 * line, giving for example "bad: function 'f' in file 'a.cpp' at line '3'".
 */
#include "qel/exceptions/exception.h"

namespace QEL {

Exception::Exception(String msg) : message(msg) {}

Exception::Exception(String msg, String function, String file, int line)
    : message(msg + ": function '" + function + "' in file '" + file + "' at line '" + String(line) + "'") {}

Exception::Exception(const Exception& other) : message(other.message) {}

Exception::~Exception() {}

String Exception::getMessage() const { return message; }

} // namespace QEL
