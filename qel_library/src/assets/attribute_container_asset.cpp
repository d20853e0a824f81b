/*
 * Keeps a list of attributes and holds one reference to each for the container's lifetime.
 * Attributes are found by index, or by name with the first match winning.
 */
#include "qel/assets/attribute_container_asset.h"

#include "qel/exceptions/exception.h"

namespace QEL {

AttributeContainerAsset::AttributeContainerAsset() {}

AttributeContainerAsset::~AttributeContainerAsset() {
    for (unsigned i = 0; i < attributes.getSize(); i++)
        attributes[i]->release();
}

unsigned AttributeContainerAsset::addAttribute(Attribute* attribute) {
    if (!attribute)
        throw Exception("AttributeContainerAsset::addAttribute(): attr was NULL");
    // The container takes its own reference, released in the destructor. Adding the same attribute
    // twice stores it twice and holds two references.
    unsigned index = attributes.add(attribute);
    attribute->addRef();
    return index;
}

unsigned AttributeContainerAsset::getAttributeCount() const { return attributes.getSize(); }

Attribute* AttributeContainerAsset::getAttribute(unsigned index) const {
    if (index >= attributes.getSize())
        throw Exception("index out of bounds");
    return attributes[index];
}

// Linear search. With duplicate names the earliest added wins, and null means no match.
Attribute* AttributeContainerAsset::getAttribute(String name) const {
    for (unsigned i = 0; i < attributes.getSize(); i++)
        if (attributes[i]->name == name)
            return attributes[i];
    return nullptr;
}

} // namespace QEL
