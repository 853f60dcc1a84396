#!/usr/bin/env python3
"""Fails when the folders of a source tree include each other against the written order.

Each tree (ui/src, host/src) lists its folders from the bottom up in LAYERS below: a file
may include headers of its own folder and of folders listed before it, never of one listed
after it. A folder missing from the list fails too, so a new one gets its place on purpose.
"""
import os
import re
import sys

# Bottom first. Folders inside cloud/ are listed as cloud/<name>.
LAYERS = {
    "ui/src": [
        "config", "core", "storage", "i18n", "host_api", "input", "settings", "files",
        "talent", "prompter", "voice", "remote", "cloud/backend", "cloud", "cloud/dropbox",
        "cloud/drive", "cloud/explorer", "editor", "app", "diagnostics",
    ],
    "host/src": ["bridge", "shell", "https", "enrollment", "oauth", "."],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(root, path):
    rel = os.path.relpath(os.path.dirname(path), root)
    return rel


def main(repo):
    faults = []
    for root, order in LAYERS.items():
        base = os.path.join(repo, root)
        rank = {name: i for i, name in enumerate(order)}
        edges = set()
        for directory, _, names in os.walk(base):
            for name in names:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                source = folder_of(base, path)
                if source not in rank:
                    faults.append(f"{root}/{source}: a folder with no place in the layer order")
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        target_file = os.path.join(base, match.group(1))
                        if not os.path.exists(target_file):
                            continue  # another library's header
                        target = folder_of(base, target_file)
                        if target == source:
                            continue
                        edges.add((source, target))
                        if target not in rank:
                            faults.append(f"{root}/{source}: includes {match.group(1)}, "
                                          "whose folder has no place in the layer order")
                        elif rank[target] > rank[source]:
                            rel = os.path.relpath(path, repo)
                            faults.append(f"{rel}:{number}: {source} includes {match.group(1)}, "
                                          f"but {target} lies above {source}")
        print(f"{root}: {len(edges)} folder dependencies, order: {' < '.join(order)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} include(s) point up; move the code or the folder's place")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
