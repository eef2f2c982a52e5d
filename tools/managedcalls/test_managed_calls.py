"""The descriptions' reader, the engine table's order, the stub keys' reader and the check of a key."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from check_managed_calls import check_key  # noqa: E402
from descriptions import DescriptionError, read_description  # noqa: E402
from generate_managed_calls import binding_entries, engine_table  # noqa: E402
from stub_keys import BY_VALUE, POINTER, StubKeyError, signature_shape, stub_keys, stubs  # noqa: E402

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


    def test_an_entry_a_stub_asks_for_compares_its_types_when_it_compiles(self):
        stubs = {'VornaEngine.GameObject::Find': [('Scripts/A.cpp', 'GameObject*(String*)', f'{POINTER}({POINTER})'),
                                                  ('tests/B.cpp', 'void*(void*)', f'{POINTER}({POINTER})')]}
        text = binding_entries('a.calls', read_description('a.calls', DESCRIPTION), stubs)
        find = text[text.index('{"VornaEngine.GameObject::Find"'):text.index('{"VornaEngine.GameObject::get_light"')]
        self.assertIn(f'kAgree<std::remove_pointer_t<decltype(&GameObject_CUSTOM_Find)>, {POINTER}({POINTER})>', find)
        self.assertIn('"Scripts/A.cpp: InternalCall<GameObject*(String*)> passes other types than GameObject_CUSTOM_Find takes"',
                      find)
        self.assertIn('tests/B.cpp', find)
        self.assertIn('return reinterpret_cast<const void*>(&GameObject_CUSTOM_Find);', find)
        self.assertIn('{"VornaEngine.GameObject::get_light", reinterpret_cast<const void*>(&GameObject_Get_Custom_PropLight)},',
                      text)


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


class SignatureShapeTests(unittest.TestCase):
    def test_each_value_as_the_call_passes_it(self):
        types = {'PlayMode': 'int', 'Layer': 'uint8_t', 'Handle': 'void*', 'Count': 'int32_t', 'Alias': 'Count'}
        cases = {
            'float(Camera*)': f'float({POINTER})',
            'void(Camera*, const Color&, dorvan::Array<dorvan::Object*>*)': f'void({POINTER}, {POINTER}, {POINTER})',
            'Vector4(Sprite*)': f'{BY_VALUE}({POINTER})',
            'bool(Animation*, PlayMode, Layer)': f'bool({POINTER}, int, uint8_t)',
            'void(Handle, Alias)': f'void({POINTER}, int32_t)',
            'int32_t(void)': 'int32_t()',
            'void(unsigned long long, const double, std::size_t)': 'void(unsigned long long, double, size_t)',
            'void(void (*)(int), char16_t)': f'void({POINTER}, char16_t)',
        }
        for signature, shape in cases.items():
            with self.subTest(signature):
                self.assertEqual(signature_shape(signature, types), shape)

    def test_stubs_carry_their_signature_through_macros(self):
        text = ('#define GET(Name, Type) static InternalCall<Type(Camera*)> s_##Name("A.B::get_" #Name "()");\n'
                'GET(depth, float)\nstatic InternalCall<void(Camera*, bool)> s_Set("A.B::set_x(System.Boolean)");\n')
        self.assertEqual([(key, signature) for _, key, signature in stubs(text)],
                         [('A.B::get_depth()', 'float(Camera*)'), ('A.B::set_x(System.Boolean)', 'void(Camera*, bool)')])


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
