#!/usr/bin/env python3
"""Writes python/bindings/common_enums.cpp, the members of the four large
enumerations of pytolvarin.common, from the enumerations themselves
(Observables, Decays, WGroup and WCoef in core/src/Common/Mapper).

Members are bound in value order, except that WCoef's CQ1, CQ2 follow CQ2_TA
and CPQ1, CPQ2 follow CPQ2_TA, the order in which Python lists them.

    common_enums.py           write the file
    common_enums.py --check   compare with the committed file; exit 1 naming
                              the first line that differs
    common_enums.py --output FILE   write (or with --check, compare) FILE
"""
import argparse
import pathlib
import re
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
MAPPER = REPO / "core" / "src" / "Common" / "Mapper"
TARGET = REPO / "python" / "bindings" / "common_enums.cpp"

# (enumeration, header declaring it, binding function)
ENUMS = [("Observables", "Observables.h", "bind_observables_enum"),
         ("Decays", "Decays.h", "bind_decays_enum"),
         ("WCoef", "wcoef_ids.h", "bind_wcoef_enum"),
         ("WGroup", "WGroup.h", "bind_wgroup_enum")]

# Members that Python lists right after another one: (moved, after).
WCOEF_MOVES = [(["CQ1", "CQ2"], "CQ2_TA"), (["CPQ1", "CPQ2"], "CPQ2_TA")]

HEADER = """\
// Members of the four large enumerations of pytolvarin.common, one per line.
// Written by tools/bindings/common_enums.py from the enumerations in
// core/src/Common/Mapper (WCoef reordered: CQ1, CQ2 follow CQ2_TA and CPQ1,
// CPQ2 follow CPQ2_TA): run it again after changing one rather than editing
// this file; python/tests/test_common_enums.py checks that it is current and
// rebuilds every member list from its naming rules.
#include "CommonEnums.h"

#include "BindEnum.h"

#include "Common/Mapper/Decays.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/wcoef_ids.h"

namespace py = pybind11;
"""


def enumerators(enum: str, header: pathlib.Path) -> list[tuple[str, int]]:
    """(name, value) of every enumerator of `enum class enum` in header, in
    value order; refuses a body with a line it cannot read or a repeated value."""
    text = header.read_text()
    start = re.search(r"enum class " + enum + r"\s*:\s*std::int32_t\s*\{", text)
    if start is None:
        raise SystemExit(f"{header}: no enum class {enum}")
    body = text[start.end():text.index("};", start.end())]
    members = []
    for line in body.splitlines():
        line = line.split("//")[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(-?\d+),", line)
        if m is None:
            raise SystemExit(f"{header}: enumerator of {enum} not of the form NAME = VALUE,: {line!r}")
        members.append((m.group(1), int(m.group(2))))
    values = [v for _, v in members]
    if len(set(values)) != len(values):
        raise SystemExit(f"{header}: {enum} repeats a value")
    return sorted(members, key=lambda member: member[1])


def binding_order(enum: str, members: list[tuple[str, int]]) -> list[str]:
    names = [n for n, _ in members]
    if enum == "WCoef":
        for moved, after in WCOEF_MOVES:
            for n in moved:
                names.remove(n)
            i = names.index(after) + 1
            names[i:i] = moved
    return names


def binding(enum: str, function: str, names: list[str]) -> str:
    width = max(len(n) for n in names) + 4
    lines = [f"void {function}(py::module_& m) {{",
             f'    accept_members_only(py::enum_<{enum}>(m, "{enum}")']
    lines += [f'        .value({(chr(34) + n + chr(34) + ",").ljust(width)}{enum}::{n})' for n in names]
    lines += ["        .export_values(),", f'                        "{enum}");', "}"]
    return "\n".join(lines) + "\n"


def render() -> str:
    parts = [HEADER]
    for enum, header, function in ENUMS:
        parts.append(binding(enum, function, binding_order(enum, enumerators(enum, MAPPER / header))))
    return "\n".join(parts)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--output", type=pathlib.Path, default=TARGET)
    args = parser.parse_args()
    text = render()
    if not args.check:
        args.output.parent.mkdir(parents=True, exist_ok=True)
        args.output.write_text(text)
        return 0
    current = args.output.read_text() if args.output.is_file() else ""
    if current == text:
        return 0
    old, new = current.splitlines(), text.splitlines()
    line = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    shown = old[line] if line < len(old) else "(end of file)"
    print(f"{args.output} differs from what tools/bindings/common_enums.py writes, "
          f"first at line {line + 1}: {shown!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
