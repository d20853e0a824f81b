/*
 * Looks up one property of a KMS object by its name through libdrm and returns the property's id
 * and current value, or an id of 0 when no property of that name is listed.
 */
#include "system/display_modules/kms/kms_properties.h"

#include <xf86drmMode.h>

#include <cstring>

namespace QELImpl {

KmsProperty findKmsProperty(int fd, uint32_t object, uint32_t type, const char* name) {
    KmsProperty found;
    drmModeObjectProperties* properties = drmModeObjectGetProperties(fd, object, type);
    // A null property list skips the loop. A nonzero found.id ends the loop at the first match.
    for (uint32_t i = 0; properties && i < properties->count_props && !found.id; i++) {
        drmModePropertyPtr property = drmModeGetProperty(fd, properties->props[i]);
        if (property && strcmp(property->name, name) == 0)
            found = KmsProperty{property->prop_id, properties->prop_values[i]};
        drmModeFreeProperty(property);
    }
    drmModeFreeObjectProperties(properties);
    return found;
}

} // namespace QELImpl
