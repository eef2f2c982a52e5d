import unittest

from tools.farmserver import tree
from tools.farmserver.buffer import PackBuffer
from tools.farmserver.dump import dump_bytes
from tools.farmserver.tree import Int64


class TreeValuesTest(unittest.TestCase):
    def test_kinds(self):
        cases = [
            ({}, tree.KIND_TABLE), ([], tree.KIND_TABLE), (True, tree.KIND_BOOLEAN),
            ("", tree.KIND_STRING), (0, tree.KIND_INT32), (-(1 << 31), tree.KIND_INT32),
            (1 << 31, tree.KIND_INT64), (Int64(3), tree.KIND_INT64), (None, tree.KIND_NONE),
            (1.5, tree.KIND_NONE),
        ]
        for value, kind in cases:
            with self.subTest(value=value):
                self.assertEqual(tree.kind_of(value), kind)

    def test_get(self):
        self.assertIsNone(tree.get("text", "a"))
        self.assertIsNone(tree.get({"b": 1}, "a"))
        self.assertEqual(tree.get(["x", "y"], 1), "y")
        self.assertIsNone(tree.get(["x"], True))
        self.assertIsNone(tree.get(["x"], -1))

    def test_as_long(self):
        for value, expected in [(Int64(5), 5), (7, 7), (True, 1), (" 12 ", 12), (None, 0)]:
            with self.subTest(value=value):
                self.assertEqual(tree.as_long(value), expected)
        for value in ["x", 1 << 64, {}]:
            with self.subTest(value=value), self.assertRaises(ValueError):
                tree.as_long(value)

    def test_dump_tree_masks_the_credential(self):
        text = tree.dump_tree({"account": "a", "password": "secret", "list": [1, None]},
                              masked=("password",))
        self.assertNotIn("secret", text)
        self.assertEqual(text, "{\n  account:\n  a\n  password:\n  ******\n"
                               "  list:\n  {\n    0:\n    1\n    1:\n    nil\n")
        self.assertEqual(tree.dump_tree(None), "nil\n")
        change = tree.dump_tree({"action": "profile", "payload": '["password", "N3wSecretPw"]'},
                                masked=("password",))
        self.assertNotIn("N3wSecretPw", change)
        self.assertIn("profile", change)
        rename = tree.dump_tree({"action": "profile", "payload": '["name", "Fred"]'}, masked=("password",))
        self.assertIn("Fred", rename)
        # The changed password pushed back under its field's name.
        pushed = tree.dump_tree({"action": "password", "payload": "N3wSecretPw"}, masked=("password",))
        self.assertNotIn("N3wSecretPw", pushed)
        self.assertIn("Fred", tree.dump_tree({"action": "name", "payload": "Fred"}, masked=("password",)))


class DumpBytesTest(unittest.TestCase):
    def test_chunks_of_sixteen(self):
        cases = [
            (b"", ""),
            (bytes(range(17)), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n10 \n"),
        ]
        for data, expected in cases:
            with self.subTest(len(data)):
                buf = PackBuffer.from_bytes(data)
                logged = []
                self.assertEqual(dump_bytes(buf, logged.append), expected)
                self.assertEqual(logged, [expected])
                self.assertEqual(buf.position, buf.high_water)

    def test_dump_starts_at_the_position(self):
        buf = PackBuffer.from_bytes(b"\xaa\xbb\xcc")
        buf.position = 2
        self.assertEqual(dump_bytes(buf), "CC \n")


if __name__ == "__main__":
    unittest.main()
