# Builds the Debian package of the build tree and checks what it holds: the header,
# both libraries, the CMake package, the pkg-config file and fff, which runs from
# the unpacked tree on the package's own library.
#   cmake -DBUILD=... -DWORK=... -P check-deb.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compare-lists.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
fff_run(out cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK})
file(GLOB deb ${WORK}/*.deb)
if(NOT deb)
  message(FATAL_ERROR "cpack made no .deb:\n${out}")
endif()
fff_run(contents dpkg-deb -c ${deb})
foreach(want "/usr/bin/fff" "/usr/include/fffreader/fffreader.h" "/usr/lib/[^ \n]*libfffreader\\.so"
             "/usr/lib/[^ \n]*libfffreader_static\\.a" "/usr/lib/[^ \n]*pkgconfig/fffreader\\.pc"
             "/usr/lib/[^ \n]*cmake/fffreader/fffreaderConfig\\.cmake")
  if(NOT contents MATCHES "\\.${want}")
    message(FATAL_ERROR "the package lacks ${want}:\n${contents}")
  endif()
endforeach()
fff_run(name dpkg-deb -f ${deb} Package)
if(NOT name MATCHES "^fffreader\n?$")
  message(FATAL_ERROR "package name: ${name}")
endif()
fff_run(out dpkg-deb -x ${deb} ${WORK}/root)
unset(ENV{LD_LIBRARY_PATH})
fff_run(out ${WORK}/root/usr/bin/fff --version)
if(NOT out MATCHES "^fff [0-9]")
  message(FATAL_ERROR "the packaged fff printed: ${out}")
endif()
