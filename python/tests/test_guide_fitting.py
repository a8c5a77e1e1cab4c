"""The guide's fitting chapter runs: its ```python blocks, in order, in one
namespace, from the repository's root (where the chapter finds its data),
with matplotlib on the Agg backend."""

import linecache
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHAPTER = ROOT / "docs" / "guide_fitting.md"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.DOTALL | re.MULTILINE)


def test_the_blocks_are_found():
    text = CHAPTER.read_text(encoding="utf-8")
    assert text.startswith("## Fitting\n")
    # Every fence that opens a Python block is matched, none left over.
    assert len(BLOCK.findall(text)) == text.count("```python") >= 8


def test_the_fitting_chapter_runs(monkeypatch, capsys):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    monkeypatch.chdir(ROOT)
    namespace = {"__name__": "guide_fitting"}
    for number, block in enumerate(BLOCK.findall(CHAPTER.read_text(encoding="utf-8")), 1):
        name = f"{CHAPTER.name}, block {number}"
        # Registered so that a failing line shows in the traceback.
        linecache.cache[name] = (len(block), None, block.splitlines(True), name)
        code = compile(block, name, "exec")
        exec(code, namespace)  # noqa: S102 - the guide's own code
    assert "published 112.981 +/- 0.002" in capsys.readouterr().out
