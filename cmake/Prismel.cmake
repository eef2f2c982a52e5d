# The shader language's scanner and grammar, generated at build time by flex and bison from
# Runtime/Shaders/Prismel/PrismelScanner.l and PrismelGrammar.y into the build folder, and compiled
# into vorna_shaders. Engine code includes the grammar's header as
# "Runtime/Shaders/Prismel/PrismelGrammar.h".
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.0 REQUIRED)

set(prismel_source "${CMAKE_SOURCE_DIR}/Runtime/Shaders/Prismel")
set(prismel_generated_root "${CMAKE_BINARY_DIR}/generated")
set(prismel_generated "${prismel_generated_root}/Runtime/Shaders/Prismel")
file(MAKE_DIRECTORY "${prismel_generated}")

bison_target(PrismelGrammar "${prismel_source}/PrismelGrammar.y" "${prismel_generated}/PrismelGrammar.cpp"
             DEFINES_FILE "${prismel_generated}/PrismelGrammar.h")
flex_target(PrismelScanner "${prismel_source}/PrismelScanner.l" "${prismel_generated}/PrismelScanner.cpp")
add_flex_bison_dependency(PrismelScanner PrismelGrammar)

target_sources(vorna_shaders PRIVATE ${BISON_PrismelGrammar_OUTPUTS} ${FLEX_PrismelScanner_OUTPUTS})
target_include_directories(vorna_shaders PUBLIC "${prismel_generated_root}")
# The generated automata are not written to this tree's warning standard.
set_source_files_properties(${BISON_PrismelGrammar_OUTPUTS} ${FLEX_PrismelScanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-sign-compare;-Wno-unused-function;-Wno-unused-but-set-variable")
