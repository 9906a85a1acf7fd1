# The module needs nothing but the C library: every symbol the .so takes from
# outside is a versioned glibc one (or one of the weak hooks every shared object
# carries). A reference into libstdc++ or libgcc (std::__throw_out_of_range_fmt
# from string_view::substr, operator new, __cxa_*) means a throwing or allocating
# path that the module's rules rule out; in the DLL it would also pull a static
# copy of that runtime in.
#   cmake -DNM=... -DLIB=... -P check-runtime-so.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compare-lists.cmake)
fff_run(dump ${NM} -D --undefined-only ${LIB})
string(REPLACE "\n" ";" lines "${dump}")
set(bad "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *([A-Za-z]) ([^ ]+)$")
    continue()
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(sym ${CMAKE_MATCH_2})
  if(sym MATCHES "@GLIBC_[0-9.]+$")
    continue()
  endif()
  if(kind STREQUAL "w" AND sym MATCHES "^(_ITM_(de)?registerTMCloneTable|__gmon_start__|_Jv_RegisterClasses)$")
    continue()
  endif()
  list(APPEND bad "${sym}")
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  list(TRANSFORM bad REPLACE "@.*$" "")
  execute_process(COMMAND c++filt ${bad} OUTPUT_VARIABLE demangled ERROR_QUIET)
  message(FATAL_ERROR "${LIB} needs symbols from beyond the C library:\n  ${text}\n"
    "that is:\n${demangled}")
endif()
