"""Runs the server's test suite in a shuffled order, as CI runs every test
program: the test classes in a random order and the tests of each class in a
random order (each class stays together, so its class fixture is made once).
The seed is printed; --seed N repeats an order.

    python3 -m tools.farmserver.tests.shuffled [--seed N]
"""

import argparse
import os
import random
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, os.pardir))


def leaf_tests(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from leaf_tests(test)
        else:
            yield test


def shuffled_suite(suite, seed):
    """The suite's tests grouped by class, classes and tests in the seed's order."""
    classes = {}
    for test in leaf_tests(suite):
        classes.setdefault(type(test), []).append(test)
    order = random.Random(seed)
    groups = list(classes.values())
    order.shuffle(groups)
    result = unittest.TestSuite()
    for group in groups:
        order.shuffle(group)
        result.addTests(group)
    return result


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args(argv)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 100000)
    print("Randomizing the tests' order with seed %d (repeat it with --seed %d)" % (seed, seed), flush=True)
    suite = unittest.defaultTestLoader.discover(HERE, top_level_dir=ROOT)
    result = unittest.TextTestRunner().run(shuffled_suite(suite, seed))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
