# The player, the tools and the benchmarks link every library of the engine, the managed layer and
# the platform stand-ins.
set(VORNA_PROGRAM_LIBRARIES ${VORNA_ALL_LIBRARIES})
list(REMOVE_ITEM VORNA_PROGRAM_LIBRARIES vorna_test_support "")

# The game: the application shell's entry.
add_executable(player Classes/main.cpp)
target_link_libraries(player PRIVATE ${VORNA_PROGRAM_LIBRARIES})

# tools/<name>/ with C++ sources builds the program <name> (a tool written in Python needs no build).
set(tool_dirs "")
if(VORNA_BUILD_TOOLS)
  file(GLOB tool_dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tools/*")
endif()
foreach(dir IN LISTS tool_dirs)
  if(NOT IS_DIRECTORY "${dir}")
    continue()
  endif()
  file(GLOB_RECURSE tool_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(tool_sources)
    get_filename_component(tool "${dir}" NAME)
    add_executable(${tool} ${tool_sources})
    target_link_libraries(${tool} PRIVATE ${VORNA_PROGRAM_LIBRARIES})
  endif()
endforeach()

# bench/<name>.cpp builds bench_<name>: Google Benchmark programs, run by hand, never by ctest.
if(VORNA_BUILD_BENCHMARKS)
  file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  foreach(source IN LISTS bench_sources)
    get_filename_component(stem "${source}" NAME_WE)
    add_executable(bench_${stem} ${source})
    target_link_libraries(bench_${stem} PRIVATE benchmark::benchmark_main ${VORNA_PROGRAM_LIBRARIES})
  endforeach()
endif()

vorna_add_layer_check()
