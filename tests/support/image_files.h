#ifndef QEL_TEST_IMAGE_FILES_H
#define QEL_TEST_IMAGE_FILES_H

#include "qel/host/image_encoders.h"

// w x h pixels of `channels` bytes each, every byte from a formula of (x, y, c).
std::vector<uint8_t> patternPixels(unsigned width, unsigned height, unsigned channels);

#endif
