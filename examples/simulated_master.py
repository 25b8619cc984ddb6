"""Loads the four modules of quorvel.base and shows where they come from."""
import quorvel.base._Corvane as corvane
from quorvel.base import Tessaly, _CorvaneBase, _Mirelo


def main():
    for mod in (Tessaly, _CorvaneBase, _Mirelo, corvane):
        print(f"{mod.__name__:28s} {mod.__file__}")


if __name__ == "__main__":
    main()
