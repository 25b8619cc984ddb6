"""The four modules load from one package, in dependency order, sharing one utility module."""
import textwrap


def test_importing_the_vendor_module_loads_all_four_in_order(pyrun):
    code = textwrap.dedent(
        """
        import sys
        import quorvel.base._Corvane as c
        names = [n for n in sys.modules if n.startswith("quorvel.base.")]
        print(",".join(names))
        from quorvel.base import Tessaly, _CorvaneBase, _Mirelo
        assert _CorvaneBase.Tessaly is Tessaly and _Mirelo.Tessaly is Tessaly and c.Tessaly is Tessaly
        """
    )
    out = pyrun(code)
    loaded = out.stdout.strip().split(",")
    order = ["quorvel.base.Tessaly", "quorvel.base._CorvaneBase", "quorvel.base._Mirelo", "quorvel.base._Corvane"]
    assert sorted(loaded, key=order.index) == loaded
    assert set(order) <= set(loaded)


def test_module_names_are_dotted():
    from quorvel.base import Tessaly, _CorvaneBase

    assert Tessaly.__name__ == "quorvel.base.Tessaly"
    assert _CorvaneBase.__name__ == "quorvel.base._CorvaneBase"
