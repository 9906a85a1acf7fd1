# The Debian package python3-fffreader: `cpack --config CPackConfig-python.cmake` in a
# build tree configured with FFF_BUILD_PYTHON makes python3-fffreader_VERSION_ARCH.deb
# from the python install component alone (the extension links the reader
# statically, so it needs no other package of this project).

execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print(f'{sys.version_info[0]}.{sys.version_info[1]}')"
                OUTPUT_VARIABLE FFF_PY_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print(f'{sys.version_info[0]}.{sys.version_info[1] + 1}')"
                OUTPUT_VARIABLE FFF_PY_NEXT_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackConfig-python.cmake.in
               ${PROJECT_BINARY_DIR}/CPackConfig-python.cmake @ONLY)
