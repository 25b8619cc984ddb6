"""The REST API help of the master commands: the walk over the document's paths, the help text at its
three levels and the schema blocks of the detailed level, on small hand-made documents and on the
published one when present. The document is shared by every master, so no rendering may change it."""
import copy
import os
import re
import subprocess
import sys
import types

import pytest
from peers.rest import published_document
from rest_world import NO_EVENTS, base, make_peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V

C = V.RestMasterDriver.RestMasterCommands


def commands(doc, own=True):
    """A commands object on a stand-in master whose document (its own, else its base driver's) is `doc`;
    the help sends nothing, so the master needs no link."""
    master = types.SimpleNamespace(_tree=doc if own else None, baseDrv=types.SimpleNamespace(_tree=None if own else doc),
                                   _getStat=lambda port: None)
    return C(master)


def ref(name):
    return {"$ref": f"#/components/schemas/{name}"}


def json_of(schema, **media):
    return {"content": {"application/json": dict(schema=schema, **media)}}


# ------------------------------------------------------------------------------ the help text

GATEWAY = {
    "info": {"title": "t", "version": "1.0.0"},
    "tags": [{"name": "gateway", "description": "Access to parameters of the JSON gateway"}],
    "paths": {"/gateway/identification": {"get": {
        "summary": "Read identification", "description": " Identification of the gateway \n", "tags": ["gateway"],
        "responses": {"200": json_of({"type": "object"})}}}},
}
HEADER = ("# REST API Version: 1.0.0\n# * = optional\n# tags:\n"
          "#   gateway: Access to parameters of the JSON gateway\n")


@pytest.mark.parametrize("request_, text", [
    ("", "/gateway/identification"),
    ("?", "/gateway/identification"),
    ("gateway", "/gateway/identification"),
    ("??", HEADER + "/gateway/identification/get: object"),
    ("??#", HEADER + "/gateway/identification/get: object\n  # Read identification\n"
                     "  # Identification of the gateway"),
    ("gateway??", "/gateway/identification/get: object"),
    # descriptions are not stripped at the first level, and its text keeps its last newline
    ("#", "/gateway/identification # Read identification\n  #  Identification of the gateway \n\n"),
    # an object without properties is shown as itself below its line
    ("gateway???", "/gateway/identification/get\n  Returns: object\n    object"),
    ("=", HEADER + "/gateway/identification/get\n  Returns: object\n    object"),
    ("nothing??#", 'Error: Address "nothing" not found'),
    ("nothing", 'Error: Address "nothing" not found'),
    ("gateway?=", 'Error: Address "gateway?" not found'),  # a "?" before the "=" is part of the address
])
def test_help_levels_and_marks(request_, text):
    assert commands(GATEWAY).helpTree(request_, doPrint=False) == text


def test_help_of_an_empty_address_without_result_keeps_the_header():
    doc = dict(GATEWAY, paths={})
    assert commands(doc).helpTree("??", doPrint=False) == HEADER[:-1]
    assert commands(doc).helpTree("", doPrint=False) == 'Error: Address "" not found'


def test_help_is_printed_or_returned(capsys):
    cmd = commands(GATEWAY)
    assert cmd.helpTree("gateway??") is None
    assert capsys.readouterr().out == "/gateway/identification/get: object\n"
    assert cmd.helpTree("gateway??", doPrint=False) == "/gateway/identification/get: object"
    assert capsys.readouterr().out == ""


PORTS = {
    "info": {"version": "2"},
    "tags": [],
    "components": {
        "parameters": {
            "masterNumber": {"name": "masterNumber", "in": "path", "schema": {"type": "integer", "minimum": 1}},
            "portNumber": {"name": "portNumber", "in": "path", "schema": {"type": "integer", "minimum": 1}},
        },
        "schemas": {"PortCfg": {"type": "object", "required": ["mode"], "properties": {
            "mode": {"type": "string", "enum": ["DEACTIVATED", "IOLINK_MANUAL"], "default": "DEACTIVATED"},
            "cycle": {"type": "number", "minimum": 0, "description": "cycle time"}}}},
    },
    "paths": {
        "/masters/{masterNumber}/ports/{portNumber}/configuration": {"post": {
            "tags": ["ports"], "summary": "  Write the configuration.  ",
            "parameters": [{"$ref": "#/components/parameters/masterNumber"},
                           {"$ref": "#/components/parameters/portNumber"},
                           {"name": "verbose", "in": "query", "schema": {"type": "boolean"}}],
            "requestBody": json_of(ref("PortCfg"), example={"mode": "IOLINK_MANUAL"})}},
        "/masters/{masterNumber}/ports/{portNumber}/status": {"get": {
            "tags": ["ports"], "responses": {"200": json_of({"type": "string"}, example="OK")}}},
    },
}
CONFIG_POST = "/masters/{masterNumber}/ports/{portNumber}/configuration/post"


def test_second_level_lists_path_parameters_and_the_request_type():
    text = commands(PORTS).helpTree("??#", port=True, doPrint=False)
    assert text.splitlines() == [
        "# REST API Version: 2", "# * = optional", "# tags:",
        CONFIG_POST + "(object, masterNumber: integer, portNumber: integer)",  # the query parameter is left out
        "  # Write the configuration.",
        "/masters/{masterNumber}/ports/{portNumber}/status/get: string",
    ]


def test_third_level_of_one_operation_with_values_and_example():
    text = commands(PORTS).helpTree("configuration=#", port=True, doPrint=False)
    assert text == "\n".join([
        CONFIG_POST,
        "  # Write the configuration.",
        "  Parameters:",
        "    masterNumber: integer",
        "      min: 1",
        "    portNumber: integer",
        "      min: 1",
        "    verbose: boolean",
        "  Arguments: object",
        "    mode: enum_string",
        "      - DEACTIVATED (default)",
        "      - IOLINK_MANUAL",
        "    cycle: number *",
        "      min: 0",
        "      # cycle time",
        "    *Example*:",
        "      {'mode': 'IOLINK_MANUAL'}",
    ])


def test_examples_only_when_exactly_one_operation_is_shown():
    cmd = commands(PORTS)
    assert "*Example*" in cmd.helpTree("status???", port=True, doPrint=False)
    both = cmd.helpTree("???", port=True, doPrint=False)
    assert CONFIG_POST in both and "status/get" in both and "*Example" not in both


def test_the_master_own_document_or_the_base_drivers():
    assert commands(GATEWAY, own=False).helpTree("gateway", doPrint=False) == "/gateway/identification"


def test_title_and_version_of_the_document():
    assert commands(GATEWAY).getTreeInfo() == "t REST API, Version 1.0.0"
    assert commands(GATEWAY, own=False).getTreeInfo() == "Generic IO-Link Master REST API, Version 1.0.0"


@pytest.mark.parametrize("call", [lambda c: c.getTreeInfo(), lambda c: c.helpTree("??", doPrint=False)],
                         ids=["tree info", "help header"])
def test_a_version_that_is_no_text_is_the_type_error(call):
    # an unquoted 1.0 in YAML loads as a number
    with pytest.raises(TypeError):
        call(commands(dict(GATEWAY, info={"title": "t", "version": 1.0})))


def test_no_document_is_refused_clearly():
    with pytest.raises(Tessaly.DriverException, match="no API document"):
        commands(None, own=False).helpTree("??", doPrint=False)


# ------------------------------------------------------------------------------ the walk over the paths

WALK = {
    "paths": {
        "/gateway/configuration": {
            "get": {"tags": ["gateway"], "summary": "read", "responses": {"200": json_of({"type": "object"})}},
            "post": {"tags": ["gateway"], "summary": "write", "requestBody": json_of({"type": "object"})},
        },
        "/gateway/configurations": {"get": {"tags": ["x"], "summary": "list", "responses": {
            "200": json_of({"type": "array", "items": {"type": "string"}})}}},
    },
}


def walk(adr, typeFilter=None, tag=None, mode=1, descr=False, doc=WALK):
    return commands(doc)._rawGetTree(adr, False, False, False, typeFilter, tag, mode, descr)


@pytest.mark.parametrize("args, pattern", [
    (("status", True, False, False), "/masters/{masterNumber}/ports/{portNumber}/status"),
    (("/identification", False, True, False), "/masters/{masterNumber}/identification"),
    (("identification", True, True, True), "/devices/{deviceAlias}/identification"),
    (("gateway/events", False, False, False), "/gateway/events"),
])
def test_path_patterns_of_an_address(args, pattern):
    assert C._getHelpAdr(*args) == pattern


def test_a_path_pattern_of_an_address_that_is_no_text_is_the_type_error():
    with pytest.raises(TypeError):
        C._getHelpAdr(5, False, False, False)


def test_walk_lists_paths_or_operations():
    # a plain prefix: "configuration" also finds "configurations"
    assert walk("gateway/configuration", mode=0) == (["/gateway/configuration", "/gateway/configurations"],
                                                     None, None, None, None)
    adrs, summaries, params, reqs, rets = walk("gateway/configuration", mode=2)
    assert adrs == ["/gateway/configuration/get", "/gateway/configuration/post", "/gateway/configurations/get"]
    assert summaries is None and params == [None, None, None]
    assert reqs[0] is None and reqs[1][0] == "object"
    assert rets[0][0] == "object" and rets[1] is None and rets[2][0] == "array"


def test_walk_with_an_operation_word_takes_only_that_path():
    assert walk("gateway/configuration/post", mode=2)[0] == ["/gateway/configuration/post"]
    assert walk("gateway/configurations/post", mode=2)[0] == []


def test_walk_filters_keep_summaries_in_step():
    adrs, summaries, *_ = walk("gateway", typeFilter="array", descr=True)
    assert adrs == ["/gateway/configurations"] and summaries == [("list", None)]
    adrs, summaries, *_ = walk("gateway", tag="gateway", mode=2, descr=True)
    assert adrs == ["/gateway/configuration/get", "/gateway/configuration/post"]
    assert summaries == [("read", None), ("write", None)]


def test_walk_without_match_and_on_an_operation_without_tags():
    assert walk("nothing", mode=2, descr=True) == ([], [], [], [], [])
    untagged = {"paths": {"/a": {"get": {}}}}
    with pytest.raises(KeyError):
        walk("a", tag="gateway", doc=untagged)


# ------------------------------------------------------------------------------ schema blocks

DEVICE = {"type": "object", "required": ["name"], "properties": {
    "name": {"type": "string", "description": "Device name"},
    "mode": {"type": "string", "enum": ["OFF", "ON"], "default": "ON"},
    "level": {"type": "integer", "minimum": 0, "maximum": 100}},
    "example": {"name": "x1", "mode": "ON", "level": 5}}
DEVICE_LINES = [
    ("  Returns: object", None),
    ("    name: string", None),
    ("      # Device name", "descr"),
    ("    mode: enum_string *", None),
    ("      - OFF", "vals"),
    ("      - ON (default)", "vals"),
    ("    level: integer *", None),
    ("      min: 0, max: 100", "vals"),
    ("    *Example*:", "addExample"),
    ("      {'name': 'x1', 'mode': 'ON', 'level': 5}", "addExample"),
]


@pytest.mark.parametrize("off", [None, "descr", "vals", "addExample"])
def test_object_block_with_marks_values_and_example(off):
    device = copy.deepcopy(DEVICE)
    doc = {"components": {"schemas": {"Device": device}}}
    flags = {f: f != off for f in ("addExample", "descr", "vals")}
    expected = "".join(line + "\n" for line, needs in DEVICE_LINES if needs is None or needs != off)
    tinfo = ("object", device, None, None, False)
    assert C._getTypeInfo(doc, "Returns", tinfo, flags["addExample"], flags["descr"], flags["vals"]) == expected
    # the mark stays in the document's list; a second rendering shows the marked entry once, as it is
    marked = ["OFF", "ON (default)"] if flags["vals"] else ["OFF", "ON"]
    assert device["properties"]["mode"]["enum"] == marked
    assert C._getTypeInfo(doc, "Returns", tinfo, flags["addExample"], flags["descr"], flags["vals"]) == expected
    assert device["properties"]["mode"]["enum"] == marked


def test_empty_schema_gives_no_text():
    assert C._getTypeInfo({}, "x", ("object", {}, "d", {"a": 1}, True), True, True, True) == ""
    assert C._getTypeInfo({}, "x", ("object", None, None, None, None), True, True, True) == ""


@pytest.mark.parametrize("tinfo, error, text", [
    (None, TypeError, "cannot unpack non-iterable NoneType object"),
    (5, TypeError, "cannot unpack non-iterable int object"),
    (("object", {"type": "object"}), ValueError, "not enough values to unpack (expected 5, got 2)"),
    (("object", {"type": "object"}, None, None, None, None), ValueError, "too many values to unpack (expected 5)"),
])
def test_a_tinfo_that_is_not_five_values_fails_as_its_unpacking_does(tinfo, error, text):
    with pytest.raises(error, match=f"^{re.escape(text)}$") as raised:
        C._getTypeInfo({}, "x", tinfo, True, True, True)
    assert type(raised.value) is error


COMBINED = {"components": {"schemas": {
    "A": {"type": "object", "properties": {"a": {"type": "integer"}}},
    "B": {"type": "object", "properties": {"b": {"type": "string"}}},
}}}


@pytest.mark.parametrize("pdef, text", [
    ({"oneOf": [ref("A"), ref("B")]},
     "    cfg: object\n      oneOf:\n        `A`: object\n          a: integer\n        `B`: object\n          b: string\n"),
    # the members' properties stand in for the combined object's own
    ({"allOf": [ref("A"), ref("B")]}, "    cfg: object\n      a: integer\n      b: string\n"),
    # inline members: a line only for an object that leaves some properties optional
    ({"anyOf": [{"type": "object", "required": ["x"], "properties": {"x": {"type": "integer"}, "y": {"type": "integer"}}},
                {"type": "string"}]},
     "    cfg: object\n      anyOf:\n        object\n          x: integer\n          y: integer *\n        string\n"),
    # "oneOf" comes before "anyOf" whatever the document's order; the description comes last
    ({"anyOf": [ref("B")], "oneOf": [ref("A")], "description": "both"},
     "    cfg: object\n      oneOf:\n        `A`: object\n          a: integer\n"
     "      anyOf:\n        `B`: object\n          b: string\n      # both\n"),
])
def test_combinator_properties(pdef, text):
    assert C._getPropInfo(COMBINED, "cfg", pdef, ["cfg"], False, True, False, 4) == text


def test_an_object_property_in_an_allof_member_has_no_line_of_its_own():
    doc = {"components": {"schemas": {"A": {"type": "object", "properties": {
        "inner": {"type": "object", "properties": {"i": {"type": "integer"}}}, "a": {"type": "integer"}}}}}}
    assert C._getPropInfo(doc, "cfg", {"allOf": [ref("A")]}, None, False, False, False, 4) == \
        "    cfg: object\n      i: integer\n      a: integer\n"


def test_array_items_and_examples():
    arr = {"type": "array", "description": "the list", "example": [{"v": 2}],
           "items": {"type": "object", "properties": {"v": {"type": "integer"}}, "example": {"v": 1}}}
    # the items are shown without their own example; the array's follows them
    assert C._getTypeInfo({}, "Returns", ("array", arr, None, None, False), True, True, False) == (
        "  Returns: array\n    object\n      # the list\n      v: integer\n    *Example*:\n      [{'v': 2}]\n")
    # examples the item brings replace the schema's own
    obj = dict(arr["items"])
    assert C._getTypeInfo({}, "Returns", ("object", obj, None, {"ex1": {"value": 3}}, True), True, False, False) == (
        "  Returns: object\n    v: integer\n    *Examples*:\n      * ex1:\n        {'value': 3}\n")


@pytest.mark.parametrize("args, text", [
    (("  ", "a", "integer", ["a"], None), "  a: integer\n"),
    (("  ", "b", "integer", ["a"], None), "  b: integer *\n"),
    (("  ", "b", "integer", ["a"], True), "  b: integer *\n"),
    (("  ", "b", "integer", ["a"], False), "  b: integer\n"),  # oneOf/anyOf members are never marked
    (("  ", "b", "integer", [], None), "  b: integer\n"),
    (("  ", "", "string", None, None), "  string\n"),
    (("", "n", "number", None, None, True, {"minimum": 0}), "n: number\n  min: 0\n"),
    (("", "n", "integer", None, None, True, {"maximum": 10}), "n: integer\n  max: 10\n"),
    (("", "n", "number", None, None, True, {"minimum": -1.5, "maximum": 2}), "n: number\n  min: -1.5, max: 2\n"),
    (("", "n", "number", None, None, True, {}), "n: number\n"),
    (("", "s", "string", None, None, True, {"minimum": 1}), "s: string\n"),
    (("", "e", "enum_string", None, None, True, {"enum": ["A", "B"], "default": "C"}), "e: enum_string\n  - A\n  - B\n"),
    # a default counts by its truth: an empty text marks nothing
    (("", "e", "enum_string", None, None, True, {"enum": ["A", ""], "default": ""}), "e: enum_string\n  - A\n  - \n"),
    (("", "e", "enum_string", None, None, False, {"enum": ["A"]}), "e: enum_string\n"),
])
def test_item_lines(args, text):
    assert C._getSimpleInfo(*args) == text


@pytest.mark.parametrize("entries, default, text", [
    ([False, True], "A", 'can only concatenate str (not "bool") to str'),  # unquoted OFF/ON
    (["A", 2], "A", 'can only concatenate str (not "int") to str'),
    ([1, 2], 1, "unsupported operand type(s) for +: 'int' and 'str'"),  # the default's mark
    ([0, 2], 0, 'can only concatenate str (not "int") to str'),  # a false default marks nothing
    ([None], None, 'can only concatenate str (not "NoneType") to str'),
], ids=["unquoted ON/OFF", "number", "marked number", "false default", "null default"])
def test_an_enumeration_entry_that_is_no_text_is_the_type_error(entries, default, text):
    with pytest.raises(TypeError) as info:
        C._getSimpleInfo("", "e", "enum_string", None, None, True, {"enum": entries, "default": default})
    assert type(info.value) is TypeError and str(info.value) == text


def test_integer_with_enum_is_shown_as_integer():
    prop = {"type": "integer", "enum": [1, 2], "minimum": 1}
    assert C._getPropInfo({}, "i", prop, None, False, False, True, 2) == "  i: integer\n    min: 1\n"


def test_examples_block():
    named = {"one": {"value": {"k": 1}}, 2: [1, 2]}
    assert C._getExampInfo("  ", named) == (
        "  *Examples*:\n    * one:\n      {'value': {'k': 1}}\n    * 2:\n      [1, 2]\n")
    wide = {"alpha": "a" * 40, "beta": "b" * 40}
    assert C._getExampInfo("  ", wide, False) == (
        f"  *Example*:\n    {{ 'alpha': '{'a' * 40}',\n      'beta': '{'b' * 40}'}}\n")
    with pytest.raises(AttributeError):
        C._getExampInfo("  ", ["not", "named"], True)


# ------------------------------------------------------------------------------ recursive schemas

NODE = {"components": {"schemas": {"Node": {"type": "object", "properties": {
    "name": {"type": "string"}, "children": {"type": "array", "items": ref("Node")}}}}}}
NODE_TEXT = ("  Returns: object\n    name: string\n    children: array\n      object\n"
             "        ... recursive: `Node` again, not shown\n")


def test_a_self_referencing_schema_ends_saying_where():
    node = NODE["components"]["schemas"]["Node"]
    assert C._getTypeInfo(NODE, "Returns", ("object", node, None, None, False), True, True, True) == NODE_TEXT


def test_a_cycle_through_combinators_ends():
    doc = {"components": {"schemas": {
        "P": {"oneOf": [ref("Q")]},
        "Q": {"type": "object", "properties": {"next": ref("P")}}}}}
    tinfo = C._getSchema(doc, {"schema": ref("P")})
    assert C._getTypeInfo(doc, "Returns", tinfo, False, False, False) == (
        "  Returns: object\n    oneOf:\n      `Q`: object\n        next: object\n"
        "            ... recursive: `P` again, not shown\n")


def test_the_help_of_a_recursive_response_ends():
    doc = dict(NODE, info={"version": "1"}, tags=[], paths={"/tree": {"get": {"responses": {"200": json_of(ref("Node"))}}}})
    assert commands(doc).helpTree("tree???", doPrint=False) == "/tree/get\n" + NODE_TEXT[:-1]


def test_a_failed_rendering_leaves_no_schema_marked_as_open():
    doc = copy.deepcopy(NODE)
    node = doc["components"]["schemas"]["Node"]
    node["properties"]["broken"] = {"description": "no type"}
    with pytest.raises(KeyError):
        C._getTypeInfo(doc, "Returns", ("object", node, None, None, False), False, False, False)
    del node["properties"]["broken"]
    assert C._getTypeInfo(doc, "Returns", ("object", node, None, None, False), False, False, False) == NODE_TEXT


def nested(levels):
    schema = {"type": "string"}
    for _ in range(levels):
        schema = {"type": "object", "properties": {"c": schema}}
    return schema


def test_nesting_is_followed_to_its_leaves():
    lines = C._getTypeInfo({}, "Returns", ("object", nested(40), None, None, False), False, False, False).splitlines()
    assert len(lines) == 41 and lines[1] == "    c: object" and lines[-1] == " " * 82 + "c: string"


def test_a_document_nested_without_end_is_the_recursion_error():
    """Each level counts against the interpreter's recursion limit: nested deeper than that, the
    rendering ends in RecursionError, not in an overflow of the stack."""
    deep = nested(3 * sys.getrecursionlimit())
    with pytest.raises(RecursionError):
        C._getTypeInfo({}, "Returns", ("object", deep, None, None, False), False, False, False)
    # and nothing is left open for the next rendering
    assert C._getTypeInfo({}, "Returns", ("object", nested(2), None, None, False), False, False, False).count("\n") == 3


def test_a_deep_document_is_the_recursion_error_also_under_a_raised_recursion_limit():
    """Each level also takes room on the C stack: with the interpreter's recursion limit raised, a
    document nested 20000 deep overflowed the stack and ended the process."""
    import quorvel
    code = ("import sys\nsys.setrecursionlimit(10**6)\n"
            "from quorvel.base import _Corvane as V\n"
            "s = {'type': 'string'}\n"
            "for _ in range(20000): s = {'type': 'object', 'properties': {'c': s}}\n"
            "try:\n"
            "    V.RestMasterDriver.RestMasterCommands._getTypeInfo({}, 'R', ('object', s, None, None, False), 0, 0, 0)\n"
            "except RecursionError as e:\n"
            "    print(type(e).__name__)\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(quorvel.__file__)))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=env)
    assert (done.returncode, done.stdout) == (0, "RecursionError\n"), done.stderr[-2000:]


# ------------------------------------------------------------------------------ the published document

def unmarked(node):
    """The document with the default marks of its enumerations taken out again."""
    if isinstance(node, dict):
        return {k: ([e[:-len(" (default)")] if isinstance(e, str) and e.endswith(" (default)") else e for e in v]
                    if k == "enum" and isinstance(v, list) else unmarked(v)) for k, v in node.items()}
    if isinstance(node, list):
        return [unmarked(v) for v in node]
    return node


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_every_operation_of_the_published_document_is_described():
    doc = published_document()
    before = copy.deepcopy(doc)
    cmd = commands(doc)
    for path, item in doc["paths"].items():
        for method in item:
            text = cmd.helpTree(f"{path[1:]}/{method}=#", doPrint=False)
            assert text.startswith(f"{path}/{method}\n") and "not found" not in text
    whole = cmd.helpTree("=#", doPrint=False)
    assert whole.startswith("# REST API Version: 1.0.0\n") and "... " not in whole
    assert cmd.helpTree("gateway/identification??", doPrint=False) == "/gateway/identification/get: object"
    # the default marks stay in the document, and the next rendering shows them once
    assert cmd.helpTree("=#", doPrint=False) == whole
    assert unmarked(doc) == before and doc != before


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_a_sick_master_answers_help_from_its_own_document(base):
    peer = make_peer(mac="00:06:77:01:02:03", vendor="sick")
    peer.document = published_document()
    try:
        master = base.getMaster(peer.address, NO_EVENTS, connect=True)
        try:
            assert master.commands.helpTree("status??", port=True, doPrint=False) == \
                "/masters/{masterNumber}/ports/{portNumber}/status/get(masterNumber: integer, portNumber: integer): object"
            fetched = [r for r in peer.requests if r.path.endswith("openapi")]
            master.commands.helpTree("??", doPrint=False)
            assert len([r for r in peer.requests if r.path.endswith("openapi")]) == len(fetched) == 1
        finally:
            master.disconnect(None, True)
    finally:
        peer.close()
        assert not peer.undefined


# ------------------------------------------------------------------------------ the package's document

def packaged_document():
    import os

    import yaml
    with open(os.path.join(os.path.dirname(V.__file__), "JSON_for_IO-Link.yaml"), encoding="utf-8") as f:
        return yaml.safe_load(f)


def operations(doc):
    """(path, method) -> (tags, [(parameter name, in)], request type, return type) of every operation."""
    out = {}
    for path, item in doc["paths"].items():
        for method in item:
            _, _, params, req, ret = C._getTreeInfo(doc, doc["paths"], f"{path}/{method}")
            out[(path, method)] = (item[method]["tags"], [(p["name"], p["in"]) for p in params or []],
                                   req and req[0], ret and ret[0])
    return out


def test_the_packaged_document_describes_every_operation_with_its_types():
    doc = packaged_document()
    cmd = commands(doc, own=False)
    ops = operations(doc)
    assert (len(doc["paths"]), len(ops), doc["info"]["version"]) == (35, 50, "1.0.0")
    assert [t["name"] for t in doc["tags"]] == ["gateway", "mqtt", "iodds", "masters", "ports", "devices"]
    for path, method in ops:
        text = cmd.helpTree(f"{path[1:]}/{method}=#", doPrint=False)
        assert text.startswith(f"{path}/{method}\n  # ") and "not found" not in text
    lines = cmd.helpTree("??", doPrint=False).splitlines()
    assert "/gateway/identification/get: object" in lines
    assert "/masters/{masterNumber}/ports/{portNumber}/status/get(masterNumber: integer, portNumber: integer): object" \
        in lines
    assert "/devices/{deviceAlias}/blockparameterization/post(object, deviceAlias: string): array" in lines


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_the_packaged_document_has_the_published_operations_parameters_and_types():
    assert operations(packaged_document()) == operations(published_document())
