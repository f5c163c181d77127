"""What the table generators share: the pinned mpmath, the repository's
root, and reading back the numbers of a committed table."""
import pathlib
import re
import sys

MPMATH_VERSION = "1.3.0"
REPO = pathlib.Path(__file__).resolve().parents[2]

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?")


def require_mpmath():
    """mpmath at the pinned version, or exit naming what was found."""
    try:
        import mpmath
    except ImportError:
        sys.exit(f"mpmath {MPMATH_VERSION} is needed: run tools/tables/run.sh, which installs it")
    if mpmath.__version__ != MPMATH_VERSION:
        sys.exit(f"mpmath {MPMATH_VERSION} is needed, found {mpmath.__version__}: run tools/tables/run.sh")
    return mpmath


def block(path: pathlib.Path, start: str, end: str = "};") -> str:
    """The text of the file from the first line holding `start` to the first
    `end` after it."""
    text = path.read_text(encoding="utf-8")
    first = text.index(start)
    return text[first:text.index(end, first)]


def numbers(text: str) -> list:
    """The numbers of a table's text as written, comments dropped."""
    text = re.sub(r"//[^\n]*", "", text)
    return NUMBER.findall(text)


def report(name: str, mismatches: list, count: int) -> bool:
    """Prints the outcome of a comparison; True when nothing differed."""
    if mismatches:
        print(f"{name}: {len(mismatches)} of {count} entries differ from the committed table")
        for line in mismatches[:20]:
            print("  " + line)
        return False
    print(f"{name}: all {count} entries reproduce the committed table")
    return True
