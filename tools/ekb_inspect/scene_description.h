#ifndef EKB_INSPECT_SCENE_DESCRIPTION_H
#define EKB_INSPECT_SCENE_DESCRIPTION_H

#include <string>

#include "qel/assets/scene_asset.h"

// A canonical, line-oriented text of a loaded scene: "scene" with its id and
// name, then per type code (ascending) a heading and each asset by id with
// its key fields, then the node tree indented two spaces per level. Ids and
// names are quoted; floats use %g. Attributes and transformations show
// their values where they are constant, else their keys' kind, count and
// span of time. A file's extension block follows the tree: "extensions"
// with its version and record count, then each record's tag and payload
// length, the up axis decoded ("up +Z").
std::string describeScene(QEL::SceneAsset* scene);

#endif
