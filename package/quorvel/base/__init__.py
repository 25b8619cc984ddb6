"""The four extension modules: Tessaly, _CorvaneBase, _Mirelo and _Corvane."""
