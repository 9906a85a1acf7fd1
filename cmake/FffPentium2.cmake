# The 32-bit x86 Linux build runs the golden documents and the scanner tests a second
# time on an emulated Pentium II (qemu-user), which has no SSE or SSE2: an
# instruction above the i686 baseline anywhere in the module, the host kit or the
# tests stops them with an illegal instruction, and the scanner takes its word search
# because cpuid reports no SSE2 there. scripts/bootstrap installs qemu-user; without
# it the tests are still added and fail with that advice, so the check is never
# silently skipped.
if(WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4 OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
  return()
endif()
find_program(FFF_QEMU_I386 qemu-i386)
foreach(_fff_program IN ITEMS fff_golden_tests fff_scan_tests)
  if(NOT TARGET ${_fff_program})
    continue()
  endif()
  string(REGEX REPLACE "^fff_(.*)_tests$" "\\1" _fff_what ${_fff_program})
  if(FFF_QEMU_I386)
    add_test(NAME pentium2.${_fff_what}
      COMMAND ${FFF_QEMU_I386} -cpu pentium2 $<TARGET_FILE:${_fff_program}>)
  else()
    add_test(NAME pentium2.${_fff_what}
      COMMAND ${CMAKE_COMMAND} -E echo "qemu-i386 not found: run scripts/bootstrap (Debian package qemu-user)")
    set_tests_properties(pentium2.${_fff_what} PROPERTIES WILL_FAIL ON)
  endif()
  set_tests_properties(pentium2.${_fff_what} PROPERTIES LABELS pentium2 TIMEOUT 600)
endforeach()
