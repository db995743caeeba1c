#!/usr/bin/env python3
"""Checks the include structure of src/: layers only look down, portable code
includes no Win32 window header, and no two components include each other.

Usage: scripts/check_layers.py [SRC_DIR]   (default: src beside this script)
Exits 0 when every rule holds; otherwise prints each breach and exits 1.

Layers, lowest first; a file may include its own layer and those below:
  platform     stand-ins for the operating system and the network
  resources    resource scripts and the string table
  netware      NetWare requests, bindery, servers and paths
  store        record and folder formats, folders, text grids
  shell seam   what the shell gives the features to talk to the user: the Ui
               seam (shell/ui.h, shell/ui_services.*) and the program's globals
               (shell/program_globals.*)
  features     addressing, compose, reading (these may use one another, without
               cycles)
  exchange     folders to and from Internet mail (mbox, .eml): uses the features'
               store and reading operations, and only the tools and the top use it
  top          the shell, and every Win32 window (*_win.*) of the features

A component is a header and its source: x.h and x.cpp are one.
"""
import os
import re
import sys

LAYERS = ["platform", "resources", "netware", "store", "shell seam", "features", "exchange", "top"]
DIRECTORY_LAYER = {
    "platform": "platform",
    "resources": "resources",
    "netware": "netware",
    "store": "store",
    "addressing": "features",
    "compose": "features",
    "reading": "features",
    "exchange": "exchange",
    "shell": "top",
}
SHELL_SEAM = {"shell/ui", "shell/ui_services", "shell/program_globals"}
SOURCE_SUFFIXES = (".h", ".cpp", ".rc", ".def")
# The program's entry point: built into the .exe beside the ui library (see
# src/CMakeLists.txt), so Win32 code although its name does not say so.
WIN32_ENTRY = {"shell/winmain.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def is_win32(path):
    stem, ext = os.path.splitext(path)
    return (stem.endswith("_win") or stem.endswith("_win32") or ext == ".rc"
            or path in WIN32_ENTRY)


def is_window_header(path):
    stem, ext = os.path.splitext(path)
    return ext == ".h" and (stem.endswith("_win") or stem.endswith("_win32"))


def component(path):
    return os.path.splitext(path)[0]


def layer(path):
    stem = os.path.splitext(path)[0]
    if stem in SHELL_SEAM:
        return "shell seam"
    top = path.split("/", 1)[0]
    name = DIRECTORY_LAYER.get(top)
    if name == "features" and stem.endswith("_win"):
        return "top"
    return name


def read_includes(root):
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(directory, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                files[rel] = INCLUDE.findall(f.read())
    # An include names a file from src/ or, failing that, beside the includer.
    edges = {}
    for rel, includes in files.items():
        here = os.path.dirname(rel)
        resolved = []
        for inc in includes:
            beside = os.path.normpath(os.path.join(here, inc)).replace(os.sep, "/")
            if inc in files:
                resolved.append(inc)
            elif beside in files:
                resolved.append(beside)
        edges[rel] = resolved
    return edges


def cycles(edges):
    graph = {}
    via = {}
    for src, targets in edges.items():
        a = component(src)
        graph.setdefault(a, set())
        for dst in targets:
            b = component(dst)
            graph.setdefault(b, set())
            if a != b:
                graph[a].add(b)
                via.setdefault((a, b), (src, dst))
    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    parent = work[-1][0]
                    low[parent] = min(low[parent], low[node])
                if low[node] == index[node]:
                    scc = []
                    while True:
                        w = stack.pop()
                        on_stack.discard(w)
                        scc.append(w)
                        if w == node:
                            break
                    if len(scc) > 1:
                        found.append(sorted(scc))
            elif child not in index:
                index[child] = low[child] = counter
                counter += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(graph[child]))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    result = []
    for scc in found:
        members = set(scc)
        links = [f"{via[(a, b)][0]} -> {via[(a, b)][1]}"
                 for a in scc for b in sorted(graph[a]) if b in members]
        result.append((scc, links))
    return result


def check(root):
    edges = read_includes(root)
    problems = []
    for src in sorted(edges):
        here = layer(src)
        if here is None:
            problems.append(f"{src}: in no layer (add its directory to scripts/check_layers.py)")
            continue
        for dst in edges[src]:
            there = layer(dst)
            if there is not None and LAYERS.index(there) > LAYERS.index(here):
                problems.append(f"{src}: includes {dst}, a layer above ({here} < {there})")
            if not is_win32(src) and is_window_header(dst):
                problems.append(f"{src}: portable, includes the Win32 header {dst}")
    for scc, links in cycles(edges):
        problems.append("include cycle among " + ", ".join(scc) + ":\n    " + "\n    ".join(links))
    return edges, problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    edges, problems = check(root)
    for p in problems:
        print(p)
    includes = sum(len(v) for v in edges.values())
    if problems:
        print(f"{len(problems)} breaches of the layer rules")
        return 1
    print(f"{len(edges)} files, {includes} includes: layers look down, no cycles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
