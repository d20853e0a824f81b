/*
 * Declares an asset that holds one String, made only through create() because the constructor is
 * private, and read back by getString().
 */
#ifndef QEL_ASSETS_TEXT_ASSET_H
#define QEL_ASSETS_TEXT_ASSET_H

#include "qel/assets/asset.h"

namespace QEL {

class TextAsset : public Asset {
public:
    static TextAsset* create(String text);
    String getClassName() const override;
    int getType() const override;
    String getString() const;

private:
    explicit TextAsset(String text);
    String data;
};

} // namespace QEL

#endif
