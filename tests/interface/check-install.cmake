# Installs the build into a fresh prefix and builds a small C program against it,
# once through find_package (shared and static library) and once through pkg-config;
# the installed fff runs from the prefix on the installed library alone.
#   cmake -DBUILD=... -DWORK=... -DSOURCE=consumer -DCC=... -DPKG_CONFIG=... -P check-install.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/compare-lists.cmake)
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
fff_run(out ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

foreach(f include/fffreader/fffreader.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# fff finds the installed library through its RPATH, without LD_LIBRARY_PATH.
if(EXISTS ${prefix}/bin/fff)
  unset(ENV{LD_LIBRARY_PATH})
  file(WRITE ${WORK}/doc.fff "Installed <BD+>fff<BD->.")
  fff_run(out ${prefix}/bin/fff text ${WORK}/doc.fff)
  if(NOT out STREQUAL "Installed fff.")
    message(FATAL_ERROR "the installed fff printed: ${out}")
  endif()
  fff_run(out ldd ${prefix}/bin/fff)
  if(NOT out MATCHES "libfffreader\\.so[^\n]*=> ${prefix}/")
    message(FATAL_ERROR "the installed fff does not use the installed library:\n${out}")
  endif()
endif()

# find_package
fff_run(out ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/consumer -G Ninja
  -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
fff_run(out ${CMAKE_COMMAND} --build ${WORK}/consumer)
foreach(exe consumer_shared consumer_static)
  fff_run(out ${WORK}/consumer/${exe})
  if(NOT out MATCHES "consumer: ok")
    message(FATAL_ERROR "${exe} printed: ${out}")
  endif()
endforeach()
# The shared one found the installed library, not the build tree's.
fff_run(out ldd ${WORK}/consumer/consumer_shared)
if(NOT out MATCHES "${prefix}/[^ ]*libfffreader\\.so")
  message(FATAL_ERROR "consumer_shared does not use the installed library:\n${out}")
endif()

# pkg-config
file(GLOB_RECURSE pc ${prefix}/*/fffreader.pc)
if(NOT pc)
  message(FATAL_ERROR "no fffreader.pc installed")
endif()
get_filename_component(pcdir ${pc} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})
fff_run(cflags ${PKG_CONFIG} --cflags fffreader)
fff_run(libs ${PKG_CONFIG} --libs fffreader)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
set(exe ${WORK}/consumer_pc)
fff_run(out ${CC} -std=c99 -Wall -Wextra -Werror ${cflags} ${SOURCE}/consumer.c -o ${exe} ${libs})
get_filename_component(libdir ${pcdir} DIRECTORY)
set(ENV{LD_LIBRARY_PATH} ${libdir})
fff_run(out ${exe})
if(NOT out MATCHES "consumer: ok")
  message(FATAL_ERROR "consumer_pc printed: ${out}")
endif()
