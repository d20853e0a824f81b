/*
 * TextAsset stores the string it is created with and returns it unchanged; it holds no other
 * resources.
 */
#include "qel/assets/text_asset.h"

namespace QEL {

TextAsset::TextAsset(String text) : data(text) {}

TextAsset* TextAsset::create(String text) { return new TextAsset(text); }

String TextAsset::getClassName() const { return "TextAsset"; }

int TextAsset::getType() const { return ASSET_TEXT; }

String TextAsset::getString() const { return data; }

} // namespace QEL
