# Checks an .xll with objdump: exactly the twenty-two undecorated exports,
# imports from the system's own DLLs only, and no state of its own in
# implicit thread-local storage. Run with -DOBJDUMP= -DXLL= -P.
set(expected
  KVB_EQ_BOND_YIELD KVB_FORWARD_PRICE KVB_GETVERSION KVB_LAST_STATUS KVB_OMNVAPTOD KVB_OMNVDPTOD
  KVB_STATUS_MESSAGE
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
# 3. Thread-local storage: the add-in's per-thread state is emulated (the
#    compiler keeps it behind TlsAlloc slots, allocated per thread on first
#    use), so that it works whether the loader gives a DLL loaded with
#    LoadLibrary implicit thread-local storage or not (Windows before Vista
#    does not). The implicit section holds the runtime's own markers only.
execute_process(COMMAND ${OBJDUMP} -h ${XLL} OUTPUT_VARIABLE sections)
string(REGEX MATCH "\\.tls +([0-9a-f]+)" tls_line "${sections}")
if(tls_line)
  math(EXPR tls_bytes "0x${CMAKE_MATCH_1}")
  if(tls_bytes GREATER 16)
    message(FATAL_ERROR "${XLL} keeps ${tls_bytes} bytes of implicit thread-local storage")
  endif()
endif()

list(LENGTH exported n)
message(STATUS "${XLL}: ${n} exports, imports ${imports}")
