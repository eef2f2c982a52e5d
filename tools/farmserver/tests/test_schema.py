import io
import unittest

from tools.farmserver.schema import ProtocolSchema, SchemaError, SchemaParser
from tools.farmserver.server import DEFAULT_SCHEMA


class SchemaParserTest(unittest.TestCase):
    def test_keyed_array_field_line(self):
        field = SchemaParser(ProtocolSchema()).parse_field_line("    a 1 : *Item(id)  # keyed")
        self.assertEqual((field.name, field.tag, field.type_name, field.array, field.key),
                         ("a", 1, "Item", True, "id"))

    def test_field_lines_that_are_not_fields(self):
        parser = SchemaParser(ProtocolSchema())
        for line in ["", "   ", "# a comment of words", "a 1", "a 1 : integer extra"]:
            with self.subTest(line):
                self.assertIsNone(parser.parse_field_line(line))

    def test_type_and_protocol_names(self):
        schema = ProtocolSchema("""
.Outer {
    .Item {
        id 0 : integer
    }
    Inner {
        x 0 : integer
    }
    items 0 : *Item(id)
}
p 7 {
    request {
        item 0 : Item
    }
    response {
        ok 0 : boolean
    }
    other {
    }
}
""")
        self.assertIsNotNone(schema.get_type("Item"))
        self.assertIsNotNone(schema.get_type("Outer.Inner"))
        self.assertEqual([f.name for f in schema.get_type("Outer").fields], ["items"])
        protocol = schema.get_protocol("p")
        self.assertIs(schema.get_protocol_by_tag(7), protocol)
        self.assertEqual(protocol.request.name, "p.request")
        self.assertEqual(protocol.response.name, "p.response")
        self.assertIsNotNone(schema.get_type("p.other"))

    def test_forward_reference_is_pending_until_looked_up(self):
        schema = ProtocolSchema(".A {\n    b 0 : B\n}\n.B {\n    x 0 : integer\n}\n")
        self.assertIn("A", schema.pending)
        self.assertIs(schema.get_type("A").by_name["b"].type, schema.get_type("B"))
        self.assertIn("A", schema.resolved)
        self.assertNotIn("A", schema.pending)

    def test_first_definition_wins(self):
        schema = ProtocolSchema("""
.T {
    a 0 : integer
}
.T {
    b 0 : integer
}
p 1 {
}
p 2 {
}
q 1 {
}
""")
        self.assertEqual(list(schema.get_type("T").by_name), ["a"])
        self.assertEqual(schema.get_protocol("p").tag, 1)
        self.assertIsNone(schema.get_protocol("q"))
        self.assertIsNone(schema.get_protocol_by_tag(2))

    def test_crlf_text_parses(self):
        schema = ProtocolSchema(".T {\r\n    a 0 : integer\r\n}\r\n")
        self.assertEqual(list(schema.get_type("T").by_name), ["a"])

    def test_bad_protocol_head_opens_no_protocol(self):
        schema = ProtocolSchema("a b c {\n    request {\n    }\n}\n")
        self.assertEqual(schema.protocols, {})
        self.assertIsNotNone(schema.get_type("request"))

    def test_stream_keeps_characters_split_across_chunks(self):
        head = ".T {\n    "
        text = head + " " * (1023 - len(head)) + "\u00e9 0 : integer\n}\n"
        self.assertEqual(text.encode("utf-8")[1023:1025], "\u00e9".encode("utf-8"))
        schema = ProtocolSchema.from_stream(io.BytesIO(text.encode("utf-8")))
        self.assertEqual(list(schema.get_type("T").by_name), ["\u00e9"])

    def test_errors_end_the_parse(self):
        cases = [
            ("tag not a number", ".T {\n    a x : integer\n}\n"),
            ("tag beyond 16 bits", ".T {\n    a 40000 : integer\n}\n"),
            ("protocol tag not a number", "p x {\n}\n"),
            ("protocol tag beyond 32 bits", "p 4294967296 {\n}\n"),
            ("duplicate field tag", ".T {\n    a 0 : integer\n    b 0 : integer\n}\n"),
            ("duplicate field name", ".T {\n    a 0 : integer\n    a 1 : integer\n}\n"),
        ]
        for name, text in cases:
            with self.subTest(name), self.assertRaises(SchemaError):
                ProtocolSchema(text)


class FarmSchemaTest(unittest.TestCase):
    """The shared schema file that the client reads from its bundle."""

    def setUp(self):
        self.schema = ProtocolSchema.from_file(DEFAULT_SCHEMA)

    def test_every_type_resolves(self):
        self.assertEqual(self.schema.pending, {})
        for protocol in self.schema.protocols.values():
            for stype in (protocol.request, protocol.response):
                if stype is not None:
                    self.assertTrue(all(f.type is not None for f in stype.fields), stype.name)

    def test_header_and_heartbeat(self):
        header = self.schema.get_type("package")
        self.assertEqual([(f.name, f.tag, f.type_name) for f in header.fields],
                         [("type", 0, "integer"), ("session", 1, "integer")])
        heartbeat = self.schema.get_protocol("heartbeat")
        self.assertEqual(list(heartbeat.request.by_name), ["tick"])
        self.assertIsNotNone(heartbeat.response)

    def test_field_tags_ascend_in_declaration_order(self):
        for name, stype in self.schema.resolved.items():
            tags = [f.tag for f in stype.fields]
            self.assertEqual(tags, sorted(tags), name)

    def test_requests_sent_with_arguments_have_a_request_type(self):
        # The opening request alone goes out without a tree.
        for protocol in self.schema.protocols.values():
            if protocol.tag < 100 and protocol.name != "handshake":
                self.assertIsNotNone(protocol.request, protocol.name)

    def test_file_is_plain_lf_text_without_comments(self):
        # Kept to the core language so that any parser of it reads it alike.
        with open(DEFAULT_SCHEMA, "rb") as stream:
            raw = stream.read()
        self.assertNotIn(b"\r", raw)
        self.assertNotIn(b"#", raw)


if __name__ == "__main__":
    unittest.main()
