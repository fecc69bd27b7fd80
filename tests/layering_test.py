#!/usr/bin/env python3
"""The layers of src/ depend only downward.

The order is TALVEX_LAYERS of the top-level CMakeLists.txt. Fails (exit 1, one line per fault) on
  - an `#include "x/..."` in src/ that names a layer later in the order than the file's own
    (header-only state is invisible to the linker; this check sees it), and
  - a library of a layer that links a library of a later layer in its CMakeLists.txt.
A file belongs to the longest layer path that contains it (src/transactions/record/dates.h is in
transactions/record, src/screen/terminal/ in screen). Tests and tools sit above every layer.

Usage: layering_test.py SOURCE-DIR
"""
import pathlib
import re
import sys


def layer_order(root):
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"set\(TALVEX_LAYERS([^)]*)\)", text)
    if not match:
        sys.exit("layering_test: no set(TALVEX_LAYERS ...) in CMakeLists.txt")
    return match.group(1).split()


def layer_of(path, layers):
    """The index of the longest layer that `path` (relative to src/) lies in, or None."""
    best = None
    for index, layer in enumerate(layers):
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(layers[best]):
                best = index
    return best


def library_layers(layers):
    """Library name -> layer index: talvex_<last component of the layer path>."""
    names = {f"talvex_{layer.split('/')[-1]}": i for i, layer in enumerate(layers)}
    names["talvex_terminal"] = layers.index("screen")
    return names


def include_faults(root, layers):
    faults = []
    src = root / "src"
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        own = layer_of(rel, layers)
        if own is None:
            faults.append(f"{rel}: lies in no layer of TALVEX_LAYERS")
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            included = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not included:
                continue
            target = layer_of(included.group(1), layers)
            if target is not None and target > own:
                faults.append(f"{rel}:{number}: includes {included.group(1)} of layer "
                              f"{layers[target]}, above {layers[own]}")
    return faults


def link_faults(root, layers):
    faults = []
    libraries = library_layers(layers)
    for index, layer in enumerate(layers):
        cmake = root / "src" / layer / "CMakeLists.txt"
        if not cmake.exists():
            faults.append(f"src/{layer}/CMakeLists.txt: missing")
            continue
        text = cmake.read_text()
        for call in re.finditer(r"target_link_libraries\(\s*(\w+)([^)]*)\)", text):
            owner = libraries.get(call.group(1))
            if owner is None:
                continue  # a program or a helper target, not a layer's library
            for linked in re.findall(r"\btalvex_\w+", call.group(2)):
                target = libraries.get(linked)
                if target is not None and target > owner:
                    faults.append(f"src/{layer}/CMakeLists.txt: {call.group(1)} links {linked} "
                                  f"of layer {layers[target]}, above {layers[owner]}")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    layers = layer_order(root)
    faults = include_faults(root, layers) + link_faults(root, layers)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"ok: {len(layers)} layers, includes and links downward only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
