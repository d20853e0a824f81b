// A 2D texture from one fuzzed image file: the texture loader asks the
// proxy for the bitmap (any decoder), uploads it to the real context and
// builds its mipmap chain, or uploads ETC1 blocks compressed.

#include "fuzz_harness.h"
#include "qel/assets/texture_asset.h"

using namespace QEL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QELFuzz::files()->setFile("fuzz.img", std::string((const char*)data, size));
    QELFuzz::runInput([&](Proxy* proxy) {
        Texture2D* texture = proxy->getTexture2D("fuzz.img");
        if (!texture || texture->getHandle() == 0)
            QELFuzz::fail("the texture loader made no GL texture");
    });
    return 0;
}
