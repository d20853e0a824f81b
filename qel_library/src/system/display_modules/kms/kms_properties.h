#ifndef QELIMPL_KMS_PROPERTIES_H
#define QELIMPL_KMS_PROPERTIES_H

#include <cstdint>

namespace QELImpl {

// One property of a KMS object (connector, CRTC, plane) by name: its id
// (0 where the object has none of that name) and current value.
struct KmsProperty {
    uint32_t id = 0;
    uint64_t value = 0;
};
KmsProperty findKmsProperty(int fd, uint32_t object, uint32_t type, const char* name);

} // namespace QELImpl

#endif
