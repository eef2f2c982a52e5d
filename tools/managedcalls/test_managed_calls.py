"""The descriptions' reader, the engine table's order, the stub keys' reader and the check of a key."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from check_managed_calls import check_key  # noqa: E402
from descriptions import DescriptionError, read_description  # noqa: E402
from generate_managed_calls import binding_entries, engine_table  # noqa: E402
from stub_keys import StubKeyError, stub_keys  # noqa: E402

DESCRIPTION = '''# comment
VornaEngine.GameObject
    Find(System.String)          GameObject_CUSTOM_Find
    get_light                    GameObject_Get_Custom_PropLight
    Internal_Missing(System.Int32)
    .ctor()                      GameObject_CUSTOM__ctor
GameNet.NativeToolkit (module only)
    getLocale()                  getLocale
VornaEngine.Component
    get_camera()                 ComponentComponentGetter<20, true>
'''


class DescriptionTests(unittest.TestCase):
    def test_reads_each_call_with_its_parameters_and_function(self):
        calls = read_description('a.calls', DESCRIPTION)
        self.assertEqual(
            [(c.name, c.parameters, c.function, c.module_only) for c in calls],
            [('VornaEngine.GameObject::Find', 'System.String', 'GameObject_CUSTOM_Find', False),
             ('VornaEngine.GameObject::get_light', None, 'GameObject_Get_Custom_PropLight', False),
             ('VornaEngine.GameObject::Internal_Missing', 'System.Int32', None, False),
             ('VornaEngine.GameObject::.ctor', '', 'GameObject_CUSTOM__ctor', False),
             ('GameNet.NativeToolkit::getLocale', '', 'getLocale', True),
             ('VornaEngine.Component::get_camera', '', 'ComponentComponentGetter<20, true>', False)])
        self.assertEqual(calls[2].where, 'a.calls:5')

    def test_rejects_what_it_cannot_read(self):
        cases = {
            'call before class': '    Find(System.String) F\n',
            'module-only call without function': 'GameNet.X (module only)\n    f()\n',
            'bad class line': 'VornaEngine.GameObject extra\n',
            'space in parameters': 'VornaEngine.X\n    f(System.Int32, System.Int32) F\n',
        }
        for case, text in cases.items():
            with self.subTest(case), self.assertRaises(DescriptionError):
                read_description('a.calls', text)

    def test_entries_leave_out_the_stand_ins(self):
        entries = binding_entries('a.calls', read_description('a.calls', DESCRIPTION)).splitlines()
        self.assertEqual(len(entries), 1 + 5)
        self.assertEqual(entries[1], '{"VornaEngine.GameObject::Find", reinterpret_cast<const void*>(&GameObject_CUSTOM_Find)},')
        self.assertIn('reinterpret_cast<const void*>(&ComponentComponentGetter<20, true>)', entries[5])


class EngineTableTests(unittest.TestCase):
    def test_classes_in_list_order_and_calls_in_file_order(self):
        lower = read_description('lower.calls', 'B\n    b1() F\nA\n    a1() F\nB\n    b2() F\n')
        higher = read_description('higher.calls', 'A\n    a2() F\nC (module only)\n    c() F\n')
        table = engine_table(['B', 'A'], {'lower.calls': lower, 'higher.calls': higher})
        self.assertEqual([(klass, [c.method for c in calls]) for klass, calls in table.items()],
                         [('B', ['b1', 'b2']), ('A', ['a1', 'a2'])])

    def test_every_engine_class_listed_and_every_listed_class_described(self):
        calls = {'a.calls': read_description('a.calls', 'A\n    a() F\n')}
        with self.assertRaisesRegex(DescriptionError, 'not in the engine table'):
            engine_table([], calls)
        with self.assertRaisesRegex(DescriptionError, 'no description gives it a call'):
            engine_table(['A', 'B'], calls)


class StubKeyTests(unittest.TestCase):
    def test_reads_keys_however_the_source_builds_them(self):
        cases = {
            'literal': ('static InternalCall<int()> s_Call("A.B::C()");', ['A.B::C()']),
            'next line, joined literals': ('static dorvan::InternalCall<void(int)> s_Call(\n    "A.B::" "C(System.Int32)");',
                                           ['A.B::C(System.Int32)']),
            'constant': ('constexpr const char* kName = "A.B::C";\nInternalCall<void()> s(kName);', ['A.B::C']),
            'macro': ('#define CALL(Name, Type) \\\n    static InternalCall<Type()> s_##Name("A.B::get_" #Name "()");\n'
                      'CALL(width, int)\nCALL(height, int)\n', ['A.B::get_width()', 'A.B::get_height()']),
            'braced': ('S s{InternalCall<int(intptr_t)>("A.B::C(System.IntPtr)")};', ['A.B::C(System.IntPtr)']),
            'not constructions': ('// InternalCall<int()> s("Commented.Out::Call");\n'
                                  'InternalCall<int()>& CompareCall();\nstruct S { InternalCall<int()> get; };\n'
                                  'template<class R> class InternalCall<R()>;', []),
        }
        for case, (text, keys) in cases.items():
            with self.subTest(case):
                self.assertEqual([key for _, key in stub_keys(text)], keys)

    def test_a_key_it_cannot_read_is_an_error(self):
        with self.assertRaisesRegex(StubKeyError, 'line 2'):
            list(stub_keys('\nInternalCall<int()> s(NameFromElsewhere());'))

    def test_a_key_may_be_a_constant_of_an_included_header(self):
        self.assertEqual(list(stub_keys('InternalCall<int()> s(kCall);', {'kCall': 'A.B::C'})), [(1, 'A.B::C')])


class CheckKeyTests(unittest.TestCase):
    def test_each_kind_of_fault(self):
        calls = {c.name: c for c in read_description('a.calls', DESCRIPTION)}
        classes = {c.klass for c in calls.values()}
        cases = [
            ('VornaEngine.GameObject::Find(System.String)', False, None),
            ('VornaEngine.GameObject::Find', False, None),
            ('VornaEngine.GameObject::get_light', False, None),
            ('VornaEngine.GameObject::.ctor()', False, None),
            ('VornaEngine.GameObject::Find(System.Int32)', False, 'describes Find(System.String)'),
            ('VornaEngine.GameObject::get_light()', False, 'write get_light() there'),
            ('VornaEngine.GameObject::Lost', False, 'not described'),
            ('VornaEngine.GameObject::Lost', True, 'not described'),
            ('Test.Farm.Seeds::get_planted()', True, None),
            ('Test.Farm.Seeds::get_planted()', False, 'not described'),
            ('NoSeparator', False, 'not a managed call'),
        ]
        for key, under_tests, fault in cases:
            with self.subTest(key=key, under_tests=under_tests):
                found = check_key(key, calls, classes, under_tests)
                if fault is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(fault, found or '')


if __name__ == '__main__':
    unittest.main()
