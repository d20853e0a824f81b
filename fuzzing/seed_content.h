#ifndef QEL_FUZZ_SEED_CONTENT_H
#define QEL_FUZZ_SEED_CONTENT_H

#include <string>

#include "descriptor_input.h"

// Valid (and a few deliberately refused) inputs for the harnesses, made
// with the project's EKB writer and the real image encoders, and the
// system's DejaVu fonts.
namespace QELFuzz {

// Image files of one decoder: format "png", "jpeg" or "pkm".
NamedFiles sampleImages(const std::string& format);
// The files that sample scenes name by descriptor, present for every input
// of the scene harness: a.png, a.jpg, a.pkm, a.vert, a.frag.
NamedFiles sceneSideFiles();
// EKB files, embedding images of every decoder, and two with an extension
// block.
NamedFiles sampleScenes();
// Encoded descriptor harness inputs.
NamedFiles sampleDescriptorInputs();
// Font files: DejaVu as installed (fonts-dejavu-core), whole and cut
// short; empty where the fonts are not there.
NamedFiles sampleFonts();

} // namespace QELFuzz

#endif
