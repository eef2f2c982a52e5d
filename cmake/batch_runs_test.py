#!/usr/bin/env python3
"""Tests of batch_runs.py: the names it reads from a source, and the runs it lays out from them."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import batch_runs  # noqa: E402


def names_of(code):
    tokens, _, _ = batch_runs.tokenize(code)
    return set(batch_runs.Scanner(tokens).scan())


class FileLocalNames(unittest.TestCase):
    def test_what_a_source_keeps_to_itself(self):
        cases = [
            ("namespace { int Helper(float v) { return 1; } struct Fixture {}; constexpr int kSize = 3; }",
             {"Helper", "Fixture", "kSize"}),
            ("static float ToByte(float value) { return value; }\nstatic int s_Count = 0;", {"ToByte", "s_Count"}),
            ("namespace vorna { namespace { enum Mode { kOff, kOn }; } }",
             {"vorna::Mode", "vorna::kOff", "vorna::kOn"}),
            ("const float kTwoPi = 6.28f;\nconstexpr const char* kName = \"a\";\nconst Vector4f kZero(0, 0, 0, 0);",
             {"kTwoPi", "kName", "kZero"}),
            ("enum { kFirst = 1, kSecond };", {"kFirst", "kSecond"}),
            ("using Text = std::unique_ptr<char>;\nusing std::string;\nnamespace L = Game::Literals;",
             {"Text", "string", "L"}),
            ("static void (*s_Hook)(int) = nullptr;\nstatic const char* const kNames[] = {\"a\"};",
             {"s_Hook", "kNames"}),
            ("namespace { template <class T> T Max(T a, T b) { return a < b ? b : a; } auto f = [](int) { return 1; }; }",
             {"Max", "f"}),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(expected, names_of(code))

    def test_what_others_see_is_no_file_local_name(self):
        cases = [
            "int Shared(int a) { return a; }",
            "const char* gName = \"x\";",
            "struct Visible { static int Count(); };\nint Visible::Count() { return 0; }",
            "template <class A> Allocator<A>::Allocator(const char* name) : m_Name(name) {}\n"
            "template class Allocator<Low>;",
            "uint64_t Allocator<A>::Size(const void* block) const { return 0; }\ntemplate struct Cache<float>;",
            "TEST(Suite, Name) { static int calls = 0; EXPECT_EQ(0, calls); }\nINSTANTIATE_TEST_SUITE_P(A, B, C);",
            "namespace { bool operator==(const Key& a, const Key& b) { return true; } }",
            "namespace vorna { class Camera; void Render(Camera& camera); }",
            "extern const int kExported = 4;\ninline constexpr int kShared = 2;",
            "auto Area(float w) -> Square { return {}; }",
            "// static int kCommented = 1;\nconst char* kText = R\"(static int kInString = 1;)\";",
        ]
        for code in cases:
            with self.subTest(code=code):
                self.assertEqual(set(), names_of(code))

    def test_macros_left_defined_and_using_directives(self):
        tokens, macros, tested = batch_runs.tokenize(
            "#define KEEP 1\n#define GONE(x) x\n#undef GONE\n#if defined(FEATURE)\n#endif\n")
        self.assertEqual({"KEEP": "1"}, macros)
        self.assertIn("FEATURE", tested)
        scanner = batch_runs.Scanner(batch_runs.tokenize("namespace a { using namespace b; }")[0])
        scanner.scan()
        self.assertTrue(scanner.using_directive)


class Layout(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        self.batches = os.path.join(self.root.name, "build", "batches", "target")
        os.makedirs(self.batches)

    def lay_out(self, sources):
        """Writes the sources into folder src/ and returns the runs: [[file name...]...]."""
        paths = []
        for name, code in sources.items():
            path = os.path.join(self.root.name, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as source:
                source.write(code)
            paths.append(path)
        with open(os.path.join(self.batches, "sources.txt"), "w") as listed:
            listed.write("\n".join(paths) + "\n")
        scanned = batch_runs.scans(sorted(paths), os.path.join(os.path.dirname(self.batches), "names.json"))
        batch_runs.lay_out_target(self.batches, self.root.name, 3, scanned)
        runs = []
        for run in sorted(f for f in os.listdir(self.batches) if f.endswith(".cpp")):
            with open(os.path.join(self.batches, run)) as batch:
                runs.append([line.split("/")[-1].rstrip('"') for line in batch.read().split()[1::2]])
        return runs

    def test_sources_that_share_a_name_go_to_different_runs(self):
        cases = [
            # The second overload would take the first's calls with int arguments if they shared a unit.
            ({"A.cpp": "namespace { unsigned Combiner(unsigned op, unsigned a, unsigned b) { return op; } }",
              "B.cpp": "namespace { unsigned Combiner(int op, int a, int b, int c = 0) { return op; } }",
              "C.cpp": "static int s_Other;"},
             [["A.cpp", "C.cpp"], ["B.cpp"]], ["B.cpp not with A.cpp: Combiner"]),
            # A macro rewrites the other source's identifier; one defined alike in both is no clash.
            ({"A.cpp": "#define WIDTH 4\n#define GL_PROTOTYPES 1\n", "B.cpp": "int Width() { return WIDTH; }",
              "C.cpp": "#define GL_PROTOTYPES 1\n"},
             [["A.cpp", "C.cpp"], ["B.cpp"]], ["B.cpp not with A.cpp: WIDTH"]),
            # Names in sibling namespaces never meet; one around them meets both.
            ({"A.cpp": "namespace one { namespace { int kNone = 0; } }",
              "B.cpp": "namespace two { namespace { int kNone = 1; } }", "C.cpp": "static int kNone = 2;"},
             [["A.cpp", "B.cpp"], ["C.cpp"]], ["C.cpp not with A.cpp: kNone", "C.cpp not with B.cpp: kNone"]),
            # Aliases repeated word for word share a run; a using-directive compiles alone.
            ({"A.cpp": "namespace L = Game::Literals;", "B.cpp": "namespace L = Game::Literals;",
              "C.cpp": "namespace L = Game::Words;", "D.cpp": "using namespace std;"},
             [["A.cpp", "B.cpp"], ["C.cpp"]], ["C.cpp not with A.cpp: L", "C.cpp not with B.cpp: L"]),
        ]
        for sources, runs, kept_apart in cases:
            with self.subTest(sources=sources):
                self.assertEqual(runs, self.lay_out(sources))
                with open(os.path.join(self.batches, "kept-apart.txt")) as report:
                    self.assertEqual(kept_apart, report.read().replace("src/", "").splitlines())
                for name in sources:
                    os.remove(os.path.join(self.root.name, "src", name))

    def test_runs_without_shared_names_keep_name_order_and_are_written_once(self):
        sources = {f"S{i}.cpp": f"static int s_Value{i};" for i in range(5)}
        self.assertEqual([["S0.cpp", "S1.cpp", "S2.cpp"], ["S3.cpp", "S4.cpp"]], self.lay_out(sources))
        first_run = os.path.join(self.batches, "src_0.cpp")
        os.utime(first_run, (0, 0))
        self.lay_out(sources)
        self.assertEqual(0, os.stat(first_run).st_mtime)
        del sources["S4.cpp"], sources["S3.cpp"]
        os.remove(os.path.join(self.root.name, "src", "S3.cpp"))
        os.remove(os.path.join(self.root.name, "src", "S4.cpp"))
        self.assertEqual([["S0.cpp", "S1.cpp", "S2.cpp"]], self.lay_out(sources))


if __name__ == "__main__":
    unittest.main()
