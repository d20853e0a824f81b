#ifndef QEL_TEST_VM_KMS_SHIM_REPORT_H
#define QEL_TEST_VM_KMS_SHIM_REPORT_H

#include <string>

// The line guest/kms_shim.so prints when a program that it watched ends.
struct KmsShimReport {
    unsigned frames = 0;       // frames that reached the screen
    unsigned setCrtcs = 0;     // modesets with a framebuffer
    unsigned flips = 0;        // page flips queued
    unsigned refused = 0;      // page flips refused
    unsigned events = 0;       // page-flip events delivered
    unsigned framebuffers = 0; // DRM framebuffers made
    unsigned removed = 0;      // and removed
    double seconds = 0;        // from the first frame on the screen to the last
    unsigned width = 0, height = 0; // the mode of the first modeset
    unsigned atomic = 0;       // mode sets and flips made by atomic commits
    unsigned tests = 0;        // atomic commits only tested

    // Frames per second after the first; 0 without two frames.
    double fps() const { return frames > 1 && seconds > 0 ? (frames - 1) / seconds : 0; }
};

// False when line is not such a report.
bool parseKmsShimReport(const std::string& line, KmsShimReport& report);

#endif
