"""The self-test both tree checkers run: the fixture alone passes, and each case written into it is found."""
import pathlib
import tempfile
from typing import Callable, Dict, Optional, Tuple

Case = Tuple[str, str, str]


def run(faults: Callable[[pathlib.Path], list], make_fixture: Callable[[pathlib.Path], None],
        cases: Dict[str, Case], after: Optional[Callable[[str, pathlib.Path, str], int]] = None) -> int:
    """Returns 1 when the checker misses a case or faults its fixture; `after` may check more of a case's tree
    and returns how many of those checks failed."""
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        make_fixture(pathlib.Path(folder))
        if faults(pathlib.Path(folder)):
            print(f"self-test: the fixture alone has faults: {faults(pathlib.Path(folder))}")
            failed += 1
    for name, (path, text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            make_fixture(root)
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text, encoding="utf-8")
            found = faults(root)
            if not any(expected in line for line in found):
                print(f"self-test: {name} was not found: {found}")
                failed += 1
            if after:
                failed += after(name, root, path)
    return 1 if failed else 0
