# Checks an .xll with objdump: exactly the twenty undecorated exports, and
# imports from the system's own DLLs only. Run with -DOBJDUMP= -DXLL= -P.
set(expected
  KVB_EQ_BOND_YIELD KVB_FORWARD_PRICE KVB_GETVERSION KVB_OMNVAPTOD KVB_OMNVDPTOD
  KVB_TRUE_YIELD KVB_YC_CF KVB_YC_CF_RANGE KVB_YC_OMN2_RANGE KVB_YC_OMNIVAR
  KVB_YC_OMNIVAR2 KVB_YC_OMNV_RANGE KVB_YC_STRAIGHT KVB_YC_STR_RANGE
  xlAddInManagerInfo xlAutoAdd xlAutoClose xlAutoOpen xlAutoRegister xlAutoRemove)

execute_process(COMMAND ${OBJDUMP} -p ${XLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p ${XLL} failed")
endif()

# 1. The export name table: lines "\t[   n] name" after its heading.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${XLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 exports_part)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${exports_part}")
set(exported)
foreach(row ${rows})
  string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${XLL}:\n  ${exported}\nwanted:\n  ${expected}")
endif()

# 2. Imports: only the system's DLLs (the C runtime as msvcrt or the ucrt).
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line ${imports})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|user32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${XLL} imports ${dll}, which is not a system DLL")
  endif()
endforeach()
list(LENGTH exported n)
message(STATUS "${XLL}: ${n} exports, imports ${imports}")
