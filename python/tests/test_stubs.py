"""The type stubs of the package (kalvor/__init__.pyi, kalvor/_kalvor.pyi) against the module
as it is: mypy's stubtest compares names, classes, attributes and what is read-only; the
signatures of the compiled functions, which Python cannot read from them, are compared with
those that pybind11 writes into their docstrings: argument names, their order, which are
keyword only, and the defaults."""

import ast
import os
import pathlib
import subprocess
import sys

import pytest

import kalvor
from kalvor import _kalvor

HERE = pathlib.Path(__file__).parent
STUB = pathlib.Path(_kalvor.__file__).with_name("_kalvor.pyi")
NO_DEFAULT = object()  # a parameter without a default


def test_stubtest_finds_no_mismatch(tmp_path):
    environment = dict(os.environ, MYPY_CACHE_DIR=str(tmp_path / "cache"))
    run = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "kalvor", "--concise",
         "--mypy-config-file", str(HERE / "stubtest_mypy.ini"),
         "--allowlist", str(HERE / "stubtest_allowlist.txt")],
        cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=600)
    assert "No module named mypy" not in run.stderr, "python3-mypy is missing"
    assert run.returncode == 0, run.stdout + run.stderr


def split_top_level(text):
    """The text split at the commas outside brackets, parentheses and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for index, char in enumerate(text):
        if quote:
            quote = None if char == quote else quote
        elif char in "'\"":
            quote = char
        elif char in "([{":
            depth += 1
        elif char in ")]}":
            depth -= 1
        elif char == "," and depth == 0:
            parts.append(text[start:index].strip())
            start = index + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def documented_parameters(function, name):
    """(name, keyword only, default) of each parameter in pybind11's signature line."""
    line = function.__doc__.splitlines()[0]
    assert line.startswith(name + "("), "%s has no signature line of its own: %s" % (name, line)
    inner = line[len(name) + 1:line.rindex(") -> ")]
    parameters, keyword_only = [], False
    for part in split_top_level(inner):
        if part == "*":
            keyword_only = True
            continue
        head, _, default = part.partition(" = ")
        parameter = head.partition(":")[0].strip()
        if parameter == "self":
            continue
        parameters.append((parameter, keyword_only,
                           ast.literal_eval(default) if default else NO_DEFAULT))
    return parameters


def stub_parameters(definition):
    arguments = definition.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [NO_DEFAULT] * (len(positional) - len(arguments.defaults)) + [
        ast.literal_eval(d) for d in arguments.defaults]
    listed = [(a.arg, False, d) for a, d in zip(positional, defaults) if a.arg != "self"]
    listed += [(a.arg, True, NO_DEFAULT if d is None else ast.literal_eval(d))
               for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return listed


def stub_definitions():
    """The stub's functions by name, with Design.__init__, the one constructor."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = node
        elif isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and member.name == "__init__":
                    found[node.name + ".__init__"] = member
    return found


STUBBED = stub_definitions()
COMPILED = sorted(name for name in dir(_kalvor)
                  if not name.startswith("_") and callable(getattr(_kalvor, name))
                  and not isinstance(getattr(_kalvor, name), type))


def test_every_compiled_function_has_a_stub():
    assert sorted(n for n in STUBBED if "." not in n) == COMPILED


@pytest.mark.parametrize("name", COMPILED + ["Design.__init__"])
def test_stub_signature_is_the_module_s(name):
    runtime = _kalvor
    for part in name.split("."):
        runtime = getattr(runtime, part)
    assert stub_parameters(STUBBED[name]) == documented_parameters(runtime, name.split(".")[-1])


def test_package_stub_names_the_package_s_names():
    """Every name of kalvor.__all__ is in the package's stub and nothing more."""
    tree = ast.parse(pathlib.Path(kalvor.__file__).with_suffix(".pyi").read_text(encoding="utf-8"))
    names = [alias.asname or alias.name for node in tree.body
             if isinstance(node, ast.ImportFrom) for alias in node.names]
    assert sorted(names) == sorted(kalvor.__all__)
