#!/usr/bin/env python3
"""Writes spheres.gltf and spheres.bin into a folder: a row of gold metal
and a row of red plastic, roughness rising from left to right, a pane of
blue glass (alpha mode BLEND) in front of the last two, a camera and one
directional light. README's docs/qel-view-metal-rough.png is this scene:

    python3 scripts/metal_rough_spheres.py out
    build/tools/qel_import/qel-import out/spheres.gltf out/spheres.EKB
    build/example_applications/qel_view/qel-view-headless out/spheres.EKB \\
        -w 640 -h 400 -f 1 1 --screenshot docs/qel-view-metal-rough.png
"""
import json
import math
import os
import struct
import sys

ROUGHNESS = [0.15, 0.35, 0.55, 0.75, 0.95]
ROWS = [("gold", [1.0, 0.71, 0.29, 1.0], 1.0, 0.9), ("plastic", [0.7, 0.05, 0.04, 1.0], 0.0, -0.9)]


def sphere(rings=32, segments=48):
    positions, normals, indices = [], [], []
    for r in range(rings + 1):
        for s in range(segments + 1):
            theta, phi = math.pi * r / rings, 2 * math.pi * s / segments
            n = (math.sin(theta) * math.cos(phi), math.cos(theta), -math.sin(theta) * math.sin(phi))
            positions += [0.8 * c for c in n]
            normals += n
    for r in range(rings):
        for s in range(segments):
            a = r * (segments + 1) + s
            b = a + segments + 1
            indices += [a, b, a + 1, a + 1, b, b + 1]
    return positions, normals, indices


def main(folder):
    positions, normals, indices = sphere()
    pane = [-2.6, -2.0, 1.6, 2.6, -2.0, 1.6, 2.6, 0.0, 1.6, -2.6, 0.0, 1.6]
    data = b"".join(struct.pack("<%df" % len(v), *v) for v in (positions, normals))
    data += struct.pack("<%dH" % len(indices), *indices) + b"\0" * (len(indices) % 2 * 2)
    pane_at = len(data)
    data += struct.pack("<12f", *pane) + struct.pack("<12f", *[0, 0, 1] * 4) + struct.pack("<6H", 0, 1, 2, 0, 2, 3)
    count = len(positions) // 3
    views = [(0, count * 12), (count * 12, count * 12), (count * 24, len(indices) * 2),
             (pane_at, 48), (pane_at + 48, 48), (pane_at + 96, 12)]
    gltf = {
        "asset": {"version": "2.0"},
        "extensionsUsed": ["KHR_lights_punctual"],
        "extensions": {"KHR_lights_punctual": {"lights": [{"type": "directional", "intensity": 1.6}]}},
        "buffers": [{"uri": "spheres.bin", "byteLength": len(data)}],
        "bufferViews": [{"buffer": 0, "byteOffset": o, "byteLength": n} for o, n in views],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3",
             "min": [-0.8] * 3, "max": [0.8] * 3},
            {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
            {"bufferView": 3, "componentType": 5126, "count": 4, "type": "VEC3",
             "min": [-2.6, -2.0, 1.6], "max": [2.6, 0.0, 1.6]},
            {"bufferView": 4, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 5, "componentType": 5123, "count": 6, "type": "SCALAR"},
        ],
        "materials": [], "meshes": [], "nodes": [],
        "cameras": [{"type": "perspective", "perspective": {"yfov": 0.62, "aspectRatio": 1.6, "znear": 1, "zfar": 40}}],
    }
    for name, base, metallic, y in ROWS:
        for i, roughness in enumerate(ROUGHNESS):
            gltf["materials"].append({"name": "%s %.2f" % (name, roughness), "pbrMetallicRoughness": {
                "baseColorFactor": base, "metallicFactor": metallic, "roughnessFactor": roughness}})
            gltf["meshes"].append({"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2,
                                                   "material": len(gltf["materials"]) - 1}]})
            gltf["nodes"].append({"mesh": len(gltf["meshes"]) - 1, "translation": [(i - 2) * 1.9, y, 0]})
    gltf["materials"].append({"name": "glass", "alphaMode": "BLEND", "pbrMetallicRoughness": {
        "baseColorFactor": [0.2, 0.45, 1.0, 0.35], "metallicFactor": 0, "roughnessFactor": 0.05}})
    gltf["meshes"].append({"primitives": [{"attributes": {"POSITION": 3, "NORMAL": 4}, "indices": 5,
                                           "material": len(gltf["materials"]) - 1}]})
    gltf["nodes"].append({"mesh": len(gltf["meshes"]) - 1, "translation": [3.2, 0, 0]})
    gltf["nodes"].append({"camera": 0, "translation": [0, 0, 10.5]})
    # The light shines along its node's -z: turned to come from the upper left, in front.
    direction = [0.45, -0.55, -1.0]
    length = math.sqrt(sum(c * c for c in direction))
    direction = [c / length for c in direction]
    axis = [direction[1], -direction[0], 0.0]  # (0, 0, -1) x direction
    angle = math.acos(-direction[2])
    norm = math.sqrt(sum(c * c for c in axis))
    s = math.sin(angle / 2) / norm
    gltf["nodes"].append({"extensions": {"KHR_lights_punctual": {"light": 0}},
                          "rotation": [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)]})
    gltf["scenes"] = [{"nodes": list(range(len(gltf["nodes"])))}]
    gltf["scene"] = 0
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "spheres.bin"), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "spheres.gltf"), "w") as f:
        json.dump(gltf, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
