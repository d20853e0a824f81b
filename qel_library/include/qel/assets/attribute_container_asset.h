#ifndef QEL_ASSETS_ATTRIBUTE_CONTAINER_ASSET_H
#define QEL_ASSETS_ATTRIBUTE_CONTAINER_ASSET_H

#include "qel/assets/asset.h"
#include "qel/assets/attribute.h"

namespace QEL {

// An asset whose parameters are named, animated attributes, kept in order
// of addition (one reference each; names may repeat).
class AttributeContainerAsset : public Asset {
public:
    // Throws "AttributeContainerAsset::addAttribute(): attr was NULL".
    unsigned addAttribute(Attribute* attribute);
    unsigned getAttributeCount() const;
    // Throws "index out of bounds".
    Attribute* getAttribute(unsigned index) const;
    // The first with exactly that name, or null.
    Attribute* getAttribute(String name) const;

protected:
    AttributeContainerAsset();
    ~AttributeContainerAsset() override;

private:
    Array<Attribute*> attributes;
};

} // namespace QEL

#endif
