#!/usr/bin/env python3
"""Checks the manager's quoted includes: each one names a file from manager/ (or one of the
outside libraries' public headers), and none runs upward through the layers.

    check_include_layers.py [MANAGER_DIR]

Prints one line per offending include and exits 1 when there is any; exits 0 otherwise.
"""
import os
import re
import sys

# The public headers of other trees, found through their own library targets.
OUTSIDE_HEADERS = {"memvault_protocol.h", "kromalo.h"}

SERVICES = {"shell", "control", "disk", "junction"}
WINDOWS = {"framework", "gui", "ui"}
PAGES = {"disk/page", "junction/page"}
LAYERS = SERVICES | WINDOWS | PAGES | {"tests", "revive", "app", "tools"}

# What each layer may include besides itself. The pages never include each other; nothing
# includes tools/ (the demos and the gallery stand on top).
ALLOWED = {
    "framework": set(),
    "gui": {"framework"},
    "shell": set(),
    "control": set(),
    "disk": set(),
    "junction": set(),
    "ui": {"framework", "gui"} | SERVICES,
    "tests": {"framework", "gui", "ui"} | SERVICES,
    "disk/page": WINDOWS | SERVICES,
    "junction/page": WINDOWS | SERVICES,
    "revive": SERVICES,
    "app": WINDOWS | SERVICES | PAGES,
    "tools": WINDOWS | SERVICES | PAGES | {"app"},
}
# Test code may also use the fixtures of manager/tests/ once above the shared UI.
TEST_FIXTURE_USERS = PAGES | {"app", "tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    parts = path.split("/")
    if len(parts) > 1 and "/".join(parts[:2]) in PAGES:
        return "/".join(parts[:2])
    return parts[0]


def is_test(path):
    return path.startswith("tests/") or "/tests/" in path


def problems(manager_dir):
    found = []
    for folder, _, names in os.walk(manager_dir):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), manager_dir).replace(os.sep, "/")
            src_layer = layer_of(path)
            if src_layer not in LAYERS:
                continue
            with open(os.path.join(manager_dir, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = "%s:%d: \"%s\"" % (path, line, target)
                if target in OUTSIDE_HEADERS:
                    continue
                if ".." in target.split("/") or not os.path.isfile(os.path.join(manager_dir, target)):
                    found.append(where + " is not named from manager/")
                    continue
                dst_layer = layer_of(target)
                if dst_layer not in LAYERS:
                    found.append(where + " names a folder outside the layers")
                    continue
                allowed = ALLOWED[src_layer] | {src_layer}
                if is_test(target):
                    if not is_test(path):
                        found.append(where + " is test code included by the product")
                        continue
                    if dst_layer == "tests" and src_layer in TEST_FIXTURE_USERS:
                        continue
                if dst_layer not in allowed:
                    found.append(where + " runs upward (%s may not include %s)" % (src_layer, dst_layer))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    manager_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    found = problems(manager_dir)
    for line in found:
        print(line)
    if found:
        print("%d include(s) break the manager's layers" % len(found))
        return 1
    print("the manager's includes keep their layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
