"""The library's includes point down its layers: a source under core/src
includes only headers of its own layer or of the layers below it, so that a
layer builds and tests without those above it. Ports (interfaces named I...)
are declared in the lower layer and implemented above it."""
import pathlib
import re

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SOURCES = REPO / "core" / "src"

# Lowest first; a directory prefix belongs to the longest entry it matches.
LAYERS = [
    "Common",
    "Math",
    "DataBase",
    "Core",
    "ExternalIntegration",               # the spectrum calculators
    "PhysicalModel",
    "ExternalIntegration/MartyInterface",  # the MARTY bridge, behind PhysicalModel's ports
    "BusinessLogic",
    "Statistic",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(path: str):
    """Rank of the layer a path under core/src belongs to, or None for a
    header outside the layers (a generated one such as BuildInfo.h)."""
    matches = [(len(name), rank) for rank, name in enumerate(LAYERS)
               if path == name or path.startswith(name + "/")]
    return max(matches)[1] if matches else None


def upward_includes(root: pathlib.Path):
    """(file, line, included) for every include of a higher layer."""
    found = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        own = layer_of(source.relative_to(root).as_posix())
        if own is None:
            continue
        text = source.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            target = layer_of(match.group(1))
            if target is not None and target > own:
                line = text.count("\n", 0, match.start()) + 1
                found.append((source.relative_to(root).as_posix(), line, match.group(1)))
    return found


def test_no_source_includes_a_layer_above_its_own():
    found = upward_includes(SOURCES)
    assert not found, "includes of a higher layer:\n" + "\n".join(f"{f}:{n}: {h}" for f, n, h in found)


@pytest.mark.parametrize("source, include, upward", [
    ("Math/domain/table/T.cpp", "DataBase/infrastructure/W.h", True),
    ("Core/adapters/T.cpp", "ExternalIntegration/SoftSusy/S.h", True),
    ("PhysicalModel/adapters/T.h", "ExternalIntegration/MartyInterface/M.h", True),
    ("ExternalIntegration/MartyInterface/T.h", "PhysicalModel/domain/ICoreAPI.h", False),
    ("ExternalIntegration/SoftSusy/T.cpp", "Core/domain/C.h", False),
    ("Statistic/domain/T.cpp", "BusinessLogic/domain/D.h", False),
    ("Common/T.cpp", "Common/Mapper/O.h", False),
    ("Common/T.cpp", "BuildInfo.h", False),
])
def test_the_check_tells_an_upward_include_from_a_downward_one(tmp_path, source, include, upward):
    path = tmp_path / source
    path.parent.mkdir(parents=True)
    path.write_text(f'#include <vector>\n#include "{include}"\n')
    assert upward_includes(tmp_path) == ([(source, 2, include)] if upward else [])
