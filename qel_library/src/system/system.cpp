/*
 * Forwards the two-argument context creation to the three-argument overload, passing 0.
 */
#include "qel/system/system.h"

namespace QEL {

Context* System::createContext(unsigned width, unsigned height) { return createContext(width, height, 0); }

} // namespace QEL
