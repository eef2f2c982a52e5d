# The managed calls. Each binding module describes its calls once, in a *.calls file beside its code
# (format: tools/managedcalls/README.md). From the descriptions the build writes, into the build
# folder, each module's {name, function} entries (which the module's .cpp includes where its functions
# are declared), the engine's ordered table of calls with each class's count, and the databuilder
# test's list of implemented calls; vorna_managed_call_check compares every managed stub key in the tree
# with the descriptions.

set(VORNA_MANAGED_CALLS_DIR "${CMAKE_BINARY_DIR}/generated/managed-calls")
set(vorna_managed_calls_tool "${CMAKE_SOURCE_DIR}/tools/managedcalls")
set(vorna_engine_call_classes "${CMAKE_SOURCE_DIR}/Runtime/Scripting/EngineInternalCallClasses.txt")

# The descriptions, lowest library first: within a class of the engine table, the calls of a lower
# library come first.
set(vorna_call_descriptions "")
set(vorna_call_tables "")
set(vorna_described_libraries vorna_scripting)
get_property(vorna_library_folders GLOBAL PROPERTY VORNA_LIBRARY_FOLDERS)
foreach(entry IN LISTS vorna_library_folders)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 library)
  list(GET entry 1 folder)
  file(GLOB_RECURSE descriptions CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.calls")
  if(NOT descriptions)
    continue()
  endif()
  list(SORT descriptions)
  list(APPEND vorna_call_descriptions ${descriptions})
  list(APPEND vorna_described_libraries ${library})
  foreach(description IN LISTS descriptions)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${description}")
    list(APPEND vorna_call_tables "${VORNA_MANAGED_CALLS_DIR}/${relative}.inc")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES vorna_described_libraries)

set(vorna_call_lists "")
foreach(list EngineInternalCallClasses EngineInternalCallNames ImplementedInternalCalls)
  list(APPEND vorna_call_lists "${VORNA_MANAGED_CALLS_DIR}/ManagedCalls/${list}.inc")
endforeach()
# Every folder that holds managed stubs or calls them by name.
set(vorna_stub_roots Scripts tests bench Runtime Classes Plugins Platform tools)
set(vorna_stub_globs "")
foreach(root IN LISTS vorna_stub_roots)
  list(APPEND vorna_stub_globs "${CMAKE_SOURCE_DIR}/${root}/*.cpp" "${CMAKE_SOURCE_DIR}/${root}/*.h")
endforeach()
file(GLOB_RECURSE vorna_stub_sources CONFIGURE_DEPENDS ${vorna_stub_globs})
# The tables compare each call's native function with the signatures its stubs ask with, so they are
# made again when a stub changes (a table whose text stays the same is not rewritten).
add_custom_command(OUTPUT ${vorna_call_tables} ${vorna_call_lists}
                   COMMAND ${Python3_EXECUTABLE} "${vorna_managed_calls_tool}/generate_managed_calls.py"
                           --source-dir "${CMAKE_SOURCE_DIR}" --output-dir "${VORNA_MANAGED_CALLS_DIR}"
                           --class-order "${vorna_engine_call_classes}" --roots ${vorna_stub_roots}
                           -- ${vorna_call_descriptions}
                   DEPENDS ${vorna_call_descriptions} "${vorna_engine_call_classes}" ${vorna_stub_sources}
                           "${vorna_managed_calls_tool}/generate_managed_calls.py"
                           "${vorna_managed_calls_tool}/descriptions.py" "${vorna_managed_calls_tool}/stub_keys.py"
                   COMMENT "Generating the tables of managed calls from their descriptions"
                   VERBATIM)
add_custom_target(vorna_managed_calls DEPENDS ${vorna_call_tables} ${vorna_call_lists})
foreach(target IN LISTS vorna_described_libraries ITEMS test_databuilder)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE "${VORNA_MANAGED_CALLS_DIR}")
    add_dependencies(${target} vorna_managed_calls)
  endif()
endforeach()

set(vorna_stub_stamp "${CMAKE_BINARY_DIR}/managed-calls.checked")
add_custom_command(OUTPUT "${vorna_stub_stamp}"
                   COMMAND ${Python3_EXECUTABLE} "${vorna_managed_calls_tool}/check_managed_calls.py"
                           --source-dir "${CMAKE_SOURCE_DIR}" --stamp "${vorna_stub_stamp}"
                           --roots ${vorna_stub_roots} -- ${vorna_call_descriptions}
                   DEPENDS ${vorna_stub_sources} ${vorna_call_descriptions}
                           "${vorna_managed_calls_tool}/check_managed_calls.py"
                           "${vorna_managed_calls_tool}/descriptions.py" "${vorna_managed_calls_tool}/stub_keys.py"
                   COMMENT "Checking the managed stubs' keys against the descriptions of managed calls"
                   VERBATIM)
add_custom_target(vorna_managed_call_check ALL DEPENDS "${vorna_stub_stamp}")

# The generator's and the check's own tests (Python, standard library only).
if(NOT VORNA_FUZZ_ONLY)
  add_test(NAME managedcalls_tests COMMAND ${Python3_EXECUTABLE} "${vorna_managed_calls_tool}/test_managed_calls.py")
endif()
