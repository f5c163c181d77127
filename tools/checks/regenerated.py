"""What the scripts that write test data files share: comparing a table as
written now with the committed file, for their --check."""
import pathlib
import sys


def matches(path: pathlib.Path, text: str, writer: str) -> bool:
    """True when the file at `path` is `text` line for line; else prints the
    first lines that differ, naming the file and its writer, to stderr."""
    committed, fresh = path.read_text(encoding="utf-8").splitlines(), text.splitlines()
    differing = [f"line {k + 1}: committed {old!r}, written {new!r}"
                 for k, (old, new) in enumerate(zip(committed, fresh)) if old != new]
    if len(committed) != len(fresh):
        differing.append(f"{len(committed)} committed lines, {len(fresh)} written")
    if differing:
        print(f"{path} is not what {writer} writes:", file=sys.stderr)
        for line in differing[:20]:
            print("  " + line, file=sys.stderr)
        return False
    print(f"{path.name}: all {len(fresh)} lines reproduce the committed file")
    return True
