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
