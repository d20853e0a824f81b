/*
 * Turns QEL_SAMPLES into the samples per pixel a display context requests. The environment is read
 * once, but the value is checked at every call, so a bad setting is refused at each context.
 */
#include "system/display_core/sample_setting.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

int parseSampleSetting(const char* value) {
    if (!value || !*value)
        return 4;
    // Only exact matches pass: "04" or " 4" is refused, although atoi would read either.
    for (const char* allowed : {"0", "2", "4", "8"})
        if (strcmp(value, allowed) == 0)
            return atoi(value);
    throw Exception(String("QEL_SAMPLES is \"") + value +
                    "\": it takes 0, 2, 4 or 8 (samples per pixel; unset: 4)");
}

int sampleSetting() {
    // Read once; a value not understood is refused at every context.
    static const std::string value = getenv("QEL_SAMPLES") ? getenv("QEL_SAMPLES") : "";
    return parseSampleSetting(value.c_str());
}

} // namespace QELImpl
