/*
 * Fills a KmsShimReport from the shim's summary line by matching one fixed sscanf pattern.
 */
#include "kms_shim_report.h"

#include <cstdio>

bool parseKmsShimReport(const std::string& line, KmsShimReport& r) {
    // True only when all twelve fields convert; a shorter match still writes the fields read
    // before it.
    return sscanf(line.c_str(),
                  "kms-shim: frames %u setcrtc %u flips %u refused %u events %u framebuffers %u removed %u seconds %lf "
                  "mode %ux%u atomic %u tests %u",
                  &r.frames, &r.setCrtcs, &r.flips, &r.refused, &r.events, &r.framebuffers, &r.removed, &r.seconds,
                  &r.width, &r.height, &r.atomic, &r.tests) == 12;
}
