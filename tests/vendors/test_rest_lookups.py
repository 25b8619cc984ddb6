"""The static look-ups of the REST master commands in an OpenAPI document: pointers, parameters, request
bodies and responses, type names; on a small document here and on the published one when present."""
import pytest
from peers.rest import published_document

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V

C = V.RestMasterDriver.RestMasterCommands

DOC = {
    "components": {
        "schemas": {
            "Port": {"type": "object", "properties": {"n": {"type": "integer"}}},
            "Alias": {"$ref": "#/components/schemas/Port"},
            "Mode": {"type": "string", "enum": ["A", "B"]},
            "Both": {"type": "object", "allOf": [{"$ref": "#/components/schemas/Port"}]},
            "Loop1": {"$ref": "#/components/schemas/Loop2"},
            "Loop2": {"$ref": "#/components/schemas/Loop1"},
        },
        "parameters": {"p": {"name": "p", "in": "query", "schema": {"type": "integer"}},
                       "q": {"$ref": "#/components/parameters/p"}},
    },
    "paths": {
        "/x": {
            "get": {"summary": "read x", "parameters": [{"$ref": "#/components/parameters/q"}, {"name": "r"}],
                    "responses": {"200": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Alias"}},
                                                      "text/plain": {"schema": {"type": "string"}}}}}},
            "post": {"summary": "write x", "requestBody": {"content": {"application/json": {
                "schema": {"$ref": "#/components/schemas/Mode"}, "examples": {}, "example": "A"}}}},
        },
    },
}


def test_pointers_and_chains_of_references():
    assert C._getTreeRef(DOC, "#/components/schemas/Port") == (DOC["components"]["schemas"]["Port"], "`Port`")
    assert C._getDef(DOC, {"$ref": "#/components/schemas/Alias"}) == (DOC["components"]["schemas"]["Port"], "`Alias`")
    plain = {"type": "integer"}
    assert C._getDef(DOC, plain) == (plain, "")


def test_a_cycle_of_references_is_refused():
    with pytest.raises(Tessaly.DriverException, match="Reference cycle"):
        C._getDef(DOC, {"$ref": "#/components/schemas/Loop1"})


def test_parameters_and_type_names():
    assert C._getParameters(DOC, None) is None and C._getParameters(DOC, []) is None
    assert C._getParameters(DOC, [{"$ref": "#/components/parameters/q"}, {"name": "r"}]) == [
        DOC["components"]["parameters"]["p"], {"name": "r"}]
    assert C._getTypeName({"type": "string", "enum": []}) == "string"
    assert C._getTypeName({"type": "string", "enum": ["a"]}) == "enum_string"
    assert C._getTypeName({"type": "integer", "enum": [1]}) == "integer"
    assert C._getSchema(DOC, {"schema": {"$ref": "#/components/schemas/Both"}})[0] == "object"
    assert C._getSchema(DOC, {"type": "array", "items": {"type": "integer"}})[0] == "integer"


def test_an_operation_is_described_by_its_method_or_the_last_one():
    summary, _, param, req, ret = C._getTreeInfo(DOC, DOC["paths"], "/x/get")
    assert summary == "read x" and len(param) == 2 and req is None
    assert ret[0] == "object" and ret[1] == DOC["components"]["schemas"]["Port"]  # the first media type only
    summary, _, param, req, ret = C._getTreeInfo(DOC, DOC["paths"], "/x")
    assert summary == "write x" and param is None and ret is None
    assert req[0] == "enum_string" and (req[3], req[4]) == ("A", False)


def test_a_response_without_media_types_fails_as_the_first_entry_of_an_empty_list():
    assert C._getType(DOC, None) is None and C._getType(DOC, {}) is None
    with pytest.raises(IndexError, match="^list index out of range$") as raised:
        C._getType(DOC, {"content": {}})
    assert type(raised.value) is IndexError


def test_the_document_is_not_changed():
    import copy
    before = copy.deepcopy(DOC)
    C._getTreeInfo(DOC, DOC["paths"], "/x")
    assert DOC == before


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_every_operation_of_the_published_document_is_described():
    doc = published_document()
    for path, item in doc["paths"].items():
        for method in item:
            if method in ("get", "post", "delete"):
                summary, *_ = C._getTreeInfo(doc, doc["paths"], f"{path}/{method}")
                assert summary, (path, method)
