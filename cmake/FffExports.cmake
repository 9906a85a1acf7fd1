# The export lists, written from src/module/exports.table into ${FFF_EXPORTS_DIR}:
#   fffreader.def      the DLL's exports: fixed ordinals, undecorated names
#   fffreader.map      the .so's version script: the names global, everything else local
#   exports-dll.txt    "ordinal name" per export, as the interface test reads the DLL
#   exports-so.txt     the names, sorted, as the interface test reads the .so
# A wrong argument count in the table fails the DLL's link (the .def names a symbol
# with that @N), and a name the code does not export fails the interface tests.
set(FFF_EXPORTS_TABLE ${PROJECT_SOURCE_DIR}/src/module/exports.table)
set(FFF_EXPORTS_DIR ${PROJECT_BINARY_DIR}/exports)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FFF_EXPORTS_TABLE})

file(STRINGS ${FFF_EXPORTS_TABLE} _fff_lines)
set(FFF_EXPORT_NAMES "")
set(_fff_def "")
set(_fff_map_names "")
set(_fff_dll_list "")
set(_fff_last_ordinal 0)
foreach(_fff_line IN LISTS _fff_lines)
  if(_fff_line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT _fff_line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z_0-9]*)[ \t]+([0-9]+)[ \t]*$")
    message(FATAL_ERROR "${FFF_EXPORTS_TABLE}: not \"ordinal name bytes\": ${_fff_line}")
  endif()
  set(_fff_ord ${CMAKE_MATCH_1})
  set(_fff_name ${CMAKE_MATCH_2})
  set(_fff_bytes ${CMAKE_MATCH_3})
  if(NOT _fff_ord GREATER _fff_last_ordinal)
    message(FATAL_ERROR "${FFF_EXPORTS_TABLE}: ordinal ${_fff_ord} of ${_fff_name} out of order")
  endif()
  if(_fff_name IN_LIST FFF_EXPORT_NAMES)
    message(FATAL_ERROR "${FFF_EXPORTS_TABLE}: ${_fff_name} twice")
  endif()
  set(_fff_last_ordinal ${_fff_ord})
  list(APPEND FFF_EXPORT_NAMES ${_fff_name})
  string(APPEND _fff_def "  ${_fff_name}@${_fff_bytes} @${_fff_ord}\n")
  string(APPEND _fff_dll_list "${_fff_ord} ${_fff_name}\n")
endforeach()
if(NOT FFF_EXPORT_NAMES)
  message(FATAL_ERROR "${FFF_EXPORTS_TABLE}: no exports")
endif()
set(_fff_sorted ${FFF_EXPORT_NAMES})
list(SORT _fff_sorted)
foreach(_fff_name IN LISTS _fff_sorted)
  string(APPEND _fff_map_names "    ${_fff_name};\n")
endforeach()
string(REPLACE ";" "\n" _fff_so_list "${_fff_sorted}")

set(_fff_head "Written by cmake/FffExports.cmake from src/module/exports.table; edit the table.")
# The functions are stdcall, so their symbols carry the argument bytes (@N); the DLL
# is linked with --kill-at, which exports each one under its plain name, and its
# import library is made from this same file with dlltool -k, so that callers
# compiled against the header (which see the decorated names) still link.
file(CONFIGURE OUTPUT ${FFF_EXPORTS_DIR}/fffreader.def CONTENT
  "; ${_fff_head}\nLIBRARY fffreader.dll\nEXPORTS\n${_fff_def}")
file(CONFIGURE OUTPUT ${FFF_EXPORTS_DIR}/fffreader.map CONTENT
  "/* ${_fff_head} */\n{\n  global:\n${_fff_map_names}  local:\n    *;\n};\n")
file(CONFIGURE OUTPUT ${FFF_EXPORTS_DIR}/exports-dll.txt CONTENT "# ${_fff_head}\n${_fff_dll_list}")
file(CONFIGURE OUTPUT ${FFF_EXPORTS_DIR}/exports-so.txt CONTENT "# ${_fff_head}\n${_fff_so_list}\n")
