# The Windows add-in from the library's objects: belvane.xll (32-bit) or
# belvane64.xll (64-bit), the stand-in host DLL, the Wine test driver and
# the tests that check and run them.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(BELVANE_XLL_NAME belvane64)
else()
  set(BELVANE_XLL_NAME belvane)
  # Double arithmetic in SSE2 registers, as on 64-bit platforms: the x87
  # unit would round every result to the precision the calling thread's
  # control word sets, so that the same call could answer differently on
  # different threads of one host. Windows guarantees 4-byte stack alignment
  # only, so functions that need more realign their own frames.
  target_compile_options(belvane_objects PRIVATE -msse2 -mfpmath=sse -mincoming-stack-boundary=2)
endif()

# Exported through the .def file alone, by undecorated names; on 32-bit the
# linker maps each name to its __stdcall symbol (xlAutoOpen to
# xlAutoOpen@0). Everything is linked in, so that the only DLLs the add-in
# needs are the system's own.
add_library(belvane_xll SHARED $<TARGET_OBJECTS:belvane_objects>
  ${PROJECT_SOURCE_DIR}/src/host/belvane.def)
set_target_properties(belvane_xll PROPERTIES
  OUTPUT_NAME ${BELVANE_XLL_NAME} PREFIX "" SUFFIX ".xll"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(belvane_xll PRIVATE -static -static-libgcc -static-libstdc++)
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  target_link_options(belvane_xll PRIVATE -Wl,--enable-stdcall-fixup)
endif()

if(NOT BELVANE_BUILD_TESTS)
  return()
endif()

add_subdirectory(${PROJECT_SOURCE_DIR}/tests/host/standin ${CMAKE_BINARY_DIR}/standin)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/wine ${CMAKE_BINARY_DIR}/wine)

# The native library's results for the corpus, from a native build's
# corpus_expected target.
set(BELVANE_CORPUS_EXPECTED "" CACHE FILEPATH
  "corpus_expected.txt written by a native build's corpus_expected target")
if(BELVANE_CORPUS_EXPECTED)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/corpus_expected.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${BELVANE_CORPUS_EXPECTED} ${CMAKE_BINARY_DIR}/corpus_expected.txt
    DEPENDS ${BELVANE_CORPUS_EXPECTED})
  add_custom_target(corpus_copy ALL DEPENDS ${CMAKE_BINARY_DIR}/corpus_expected.txt)
endif()

enable_testing()
find_program(BELVANE_WINE NAMES wine REQUIRED)

add_test(NAME XllExportsAndImports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DXLL=$<TARGET_FILE:belvane_xll>
    -P ${PROJECT_SOURCE_DIR}/cmake/check_xll_exports.cmake)
add_test(NAME WineAddinDriver
  COMMAND ${BELVANE_WINE} $<TARGET_FILE:addin_driver> $<TARGET_FILE_NAME:belvane_xll>
    corpus_expected.txt
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(WineAddinDriver PROPERTIES
  ENVIRONMENT "WINEDEBUG=-all" TIMEOUT 600)
