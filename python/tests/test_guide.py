"""docs/guide.md runs as written.

Every ```python block of the guide runs, in the order of the text, in one
namespace, as a reader following it would run them; a block that raises
fails the test with its number and its text. A ```text block that comes
right after a ```python block (the next fenced block of the text) is what
that block prints, and must be exactly that, up to trailing white space.
With the asserts of the blocks this keeps the numbers of the guide true;
the tables of its chapter on the models are checked against the classes.

The repository is found from this file's path, so that the test also runs
where the package is imported from a staged copy.
"""

import contextlib
import inspect
import io
import linecache
import pathlib
import re
import sys
import traceback

import numpy as np
import pytest

import quandorix

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"


def fenced_blocks(text):
    """(language, first line number, text) of every fenced block, in order."""
    blocks, language = [], None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if language is None:
            opening = re.fullmatch(r"```([\w+-]*)", stripped)
            if opening:
                language, start, lines = opening.group(1), number, []
        elif stripped == "```":
            blocks.append((language, start, "".join(f"{each}\n" for each in lines)))
            language = None
        else:
            lines.append(line)
    assert language is None, f"the fenced block opened on line {start} is not closed"
    return blocks


def python_blocks(text):
    """[(first line number, code, the output it must print or None)] of the
    ```python blocks."""
    runs, previous = [], None
    for language, start, body in fenced_blocks(text):
        if language == "python":
            runs.append([start, body, None])
        elif language == "text":
            assert previous == "python", (
                f"the ```text block on line {start} does not follow a ```python block")
            runs[-1][2] = body
        previous = language
    return [tuple(run) for run in runs]


def lines_of(output):
    return [line.rstrip() for line in output.rstrip().splitlines()]


def test_the_fences_are_read_as_a_reader_sees_them():
    text = ("a\n```python\nx = 1\n\ny = 2\n```\n```text\n1\n```\n"
            "```bash\nls\n```\n```python\nz = 3\n```\n")
    assert python_blocks(text) == [(2, "x = 1\n\ny = 2\n", "1\n"), (13, "z = 3\n", None)]
    with pytest.raises(AssertionError, match="line 1 is not closed"):
        python_blocks("```python\nx = 1\n")
    with pytest.raises(AssertionError, match="line 4 does not follow"):
        python_blocks("```bash\nls\n```\n```text\n1\n```\n")


@pytest.fixture
def headless_plots(monkeypatch):
    """Figures drawn by the guide go to no window: the Agg backend, set
    before a block imports matplotlib (or now, if something already has)."""
    monkeypatch.setenv("MPLBACKEND", "Agg")
    if "matplotlib" in sys.modules:
        sys.modules["matplotlib"].use("Agg")
    yield
    if "matplotlib.pyplot" in sys.modules:
        sys.modules["matplotlib.pyplot"].close("all")


@pytest.fixture
def fresh_errors_attribute(monkeypatch):
    """`from quandorix import errors` gives the module whose classes the
    package raises, as in a fresh session.

    A test that takes quandorix.errors out of sys.modules and lets the
    native module import it again leaves the package's attribute on that
    second copy after sys.modules is restored: the guide would then catch
    classes that are never raised.
    """
    monkeypatch.setattr(quandorix, "errors", sys.modules["quandorix.errors"])


def test_every_code_block_of_the_guide_runs_in_order(headless_plots, fresh_errors_attribute,
                                                     monkeypatch):
    # The fitting chapter finds its data set from the working directory.
    monkeypatch.chdir(ROOT)
    runs = python_blocks(GUIDE.read_text(encoding="utf-8"))
    assert runs, "docs/guide.md has no ```python block"
    namespace = {"__name__": "__guide__"}
    printing = np.get_printoptions()
    try:
        for number, (line, block, expected) in enumerate(runs, 1):
            filename = f"<docs/guide.md, block {number}>"
            # Tracebacks then show the failing line of the block.
            linecache.cache[filename] = (len(block), None, block.splitlines(True), filename)
            printed = io.StringIO()
            try:
                with contextlib.redirect_stdout(printed):
                    exec(compile(block, filename, "exec"), namespace)
            except Exception:
                pytest.fail(f"block {number} of docs/guide.md (line {line}) raised:\n\n{block}\n"
                            f"{traceback.format_exc()}", pytrace=False)
            finally:
                linecache.cache.pop(filename, None)
            if expected is not None and lines_of(printed.getvalue()) != lines_of(expected):
                pytest.fail(f"block {number} of docs/guide.md (line {line}):\n\n{block}\n"
                            f"printed\n\n{printed.getvalue()}\nwhere the guide shows\n\n"
                            f"{expected}", pytrace=False)
    finally:
        np.set_printoptions(**printing)


def model_table_rows(text):
    """{class name: [its parameter names]} of the table rows of the chapter
    "## The models" whose first cell is one backticked name."""
    chapter = text.split("\n## The models\n", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for line in chapter.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and len(cells) >= 2:
            names = re.findall(r"`([^`]*)`", cells[0])
            if len(names) == 1 and cells[0] == f"`{names[0]}`":
                rows[names[0]] = re.findall(r"`([^`]*)`", cells[1])
    return rows


def test_the_tables_of_the_models_are_the_classes_and_their_parameters():
    rows = model_table_rows(GUIDE.read_text(encoding="utf-8"))
    bases = (quandorix.IsothermalEos, quandorix.ThermalEos)
    classes = [getattr(quandorix, name) for name in quandorix.__all__]
    models = {cls.__name__ for cls in classes
              if isinstance(cls, type) and issubclass(cls, bases) and cls not in bases}
    assert len(models) == 28
    assert set(rows) == models
    for name, shown in rows.items():
        # The keywords of the constructor but the unit and the option
        # strings (whose defaults are str).
        signature = inspect.signature(getattr(quandorix, name))
        parameters = [p.name for p in signature.parameters.values()
                      if p.kind is p.KEYWORD_ONLY and p.name != "volume_unit"
                      and not isinstance(p.default, str)]
        assert shown == parameters, name
