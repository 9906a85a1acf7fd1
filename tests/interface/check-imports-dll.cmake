# The DLLs fffreader.dll imports from, in the order of its import directory.
# Anything beyond the system libraries and the C runtime (libstdc++-6.dll,
# libgcc_s_*.dll, libwinpthread-1.dll) would have to ship with it.
#   cmake -DOBJDUMP=... -DDLL=... -DEXPECTED=imports-dll.txt -P check-imports-dll.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compare-lists.cmake)
fff_run(dump ${OBJDUMP} -p ${DLL})
string(REGEX MATCHALL "DLL Name: [^\r\n]+" found "${dump}")
set(actual "")
foreach(f IN LISTS found)
  string(REGEX REPLACE "^DLL Name: " "" f "${f}")
  string(STRIP "${f}" f)
  list(APPEND actual "${f}")
endforeach()
foreach(f IN LISTS actual)
  if(NOT f MATCHES "^(KERNEL32|USER32|msvcrt|api-ms-win-.*)\\.dll$")
    message(SEND_ERROR "${DLL} imports from ${f}, which is not a Windows system library or the C runtime")
  endif()
endforeach()
fff_compare_lists("DLL imports" ${EXPECTED} "${actual}")
