"""The package's face: the type stubs name what the module has, and every
public name has its documentation."""
import ast
import os

import tessaweld


def stub_names():
    """{scope: names} of the stubs: "" for the module, a class's name for its members."""
    path = os.path.join(os.path.dirname(tessaweld.__file__), "__init__.pyi")
    with open(path) as f:
        tree = ast.parse(f.read())
    names = {"": set()}

    def collect(body, scope):
        for node in body:
            if isinstance(node, ast.ClassDef):
                names[""].add(node.name)
                names[node.name] = set()
                collect(node.body, node.name)
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                names[scope].add(node.name)
            elif isinstance(node, ast.AnnAssign):
                names[scope].add(node.target.id)
            elif isinstance(node, ast.Assign):
                names[scope].update(t.id for t in node.targets)
    collect(tree.body, "")
    return names


def test_the_stubs_name_every_public_name_and_no_other():
    stubs = stub_names()
    assert set(tessaweld.__all__) <= stubs[""]
    for cls in (tessaweld.SMPFile, tessaweld.SMPMap):
        public = {name for name in dir(cls) if not name.startswith("_")}
        assert public == stubs[cls.__name__] - {"__init__"}, cls.__name__
    assert set(tessaweld.OPAQUE_FIELDS) <= stubs["SMPMap"]


def test_every_public_name_has_its_documentation():
    for name in tessaweld.__all__:
        value = getattr(tessaweld, name)
        if callable(value):
            assert value.__doc__ and len(value.__doc__) > 20, name
    for cls in (tessaweld.SMPFile, tessaweld.SMPMap):
        for name in dir(cls):
            if not name.startswith("_"):
                assert getattr(cls, name).__doc__, cls.__name__ + "." + name


def test_without_numpy_files_are_handled_and_only_the_arrays_need_it(tmp_path):
    # A Python without numpy (a plain virtual environment): numpy cannot be
    # imported there, in a process of its own.
    import subprocess
    import sys
    samples = os.path.join(os.path.dirname(__file__), "..", "..", "samples")
    script = """
import sys
sys.modules["numpy"] = None
import tessaweld
left, out = sys.argv[1], sys.argv[2]
tessaweld.merge([left, left], out + "/both.smp")
tessaweld.split(out + "/both.smp", [out + "/a.smp", out + "/b.smp"], at=4000)
smp = tessaweld.load(out + "/a.smp")
smp.surface = "other.srf"
smp.save(out + "/c.smp")
assert tessaweld.info(out + "/c.smp")["surfaceFileName"] == "other.srf"
for what, call in (("SMPMap.values", lambda: smp.maps[0].values), ("SMPMap.raw", lambda: smp.maps[0].raw),
                   ("tessaweld.new() with maps", lambda: tessaweld.new(2, [[1.0, 2.0]]))):
    try:
        call()
    except ImportError as error:
        assert str(error).startswith(what + " needs numpy, which this Python does not have"), error
    else:
        raise SystemExit(what + " worked without numpy")
"""
    result = subprocess.run([sys.executable, "-c", script, os.path.join(samples, "left.smp"), str(tmp_path)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
