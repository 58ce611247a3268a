"""The page and the statistics in Python: the tool's, byte for byte and
figure for figure."""
import json
import os
import sys

import numpy as np
import pytest

import tessaweld
from conftest import tool

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "view"))
from view_fixtures import write_smp, write_sphere  # noqa: E402


def test_info_stats_are_the_tools(tmp_path):
    values = np.arange(1000, dtype=np.float32) / 3
    values[::9] = np.nan
    values[5] = np.inf
    path = write_smp(str(tmp_path / "a.smp"), [values, np.full(1000, np.nan), np.ones(1000)])
    shown = json.loads(tool("info", "--stats", "--json", path).stdout)
    mine = tessaweld.info(path, stats=True)
    assert [m["statistics"] for m in mine["maps"]] == [m["statistics"] for m in shown["maps"]]
    assert mine["maps"][1]["statistics"]["median"] is None
    assert "statistics" not in tessaweld.info(path)["maps"][0]


def test_view_writes_the_tools_page(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_sphere("lh.surf.gii", 2, centre=(-60, 0, 0))
    write_sphere("rh.surf.gii", 3, centre=(60, 0, 0))
    write_smp("both.smp", [np.arange(804), np.cos(np.arange(804))])
    tool("view", "both.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "--map", "2", "-o", "tool.html")
    smp = tessaweld.load("both.smp")
    assert smp.view("python.html", meshes=["lh.surf.gii", "rh.surf.gii"], maps=[1]) == "python.html"
    assert (tmp_path / "python.html").read_bytes() == (tmp_path / "tool.html").read_bytes()
    with pytest.raises(FileExistsError):
        smp.view("python.html")
    assert tessaweld.view(["both.smp"], "again.html", force=True) == "again.html"


def test_view_refusals(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_sphere("s.surf.gii", 2)
    smp = tessaweld.new(161, [np.zeros(161)])
    with pytest.raises(ValueError, match="SMP file 1: has 161 vertices, but the mesh s.surf.gii has 162"):
        smp.view("p.html", meshes=["s.surf.gii"])
    with pytest.raises(IndexError, match="maps= names map 1, but SMP file 1 has 1 maps"):
        smp.view("p.html", maps=[1])
    with pytest.raises(tessaweld.FormatError, match="gives no surface mesh"):
        smp.view("p.html", meshes=[write_smp("x.smp", [np.zeros(3)])])
    with pytest.raises(FileNotFoundError):
        smp.view("p.html", meshes=["missing.surf.gii"])
    assert not os.path.exists("p.html")
