# Fails when a committed reference page differs from what the tool writes.
# Run with -DTOOL= -DPAGE= -DCOMMITTED= -P.
execute_process(COMMAND ${TOOL} ${PAGE} --markdown OUTPUT_VARIABLE written RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "belvane ${PAGE} --markdown failed (${rc})")
endif()
file(READ ${COMMITTED} committed)
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "${COMMITTED} is not what `belvane ${PAGE} --markdown` writes; "
                      "regenerate the reference with scripts/reference.sh and commit it")
endif()
