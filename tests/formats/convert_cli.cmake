# fff convert at the command line: the messages when pandoc or -o is missing, a
# batch into a folder with -t, and no model file left behind.
cmake_minimum_required(VERSION 3.25)
foreach(v FFF EXAMPLES WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "convert_cli.cmake needs -D${v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect_failure what want_rc want_text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc EQUAL ${want_rc})
    message(FATAL_ERROR "${what}: exit status ${rc}, not ${want_rc}: ${err}")
  endif()
  string(FIND "${err}" "${want_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no \"${want_text}\" in: ${err}")
  endif()
endfunction()

expect_failure("no -o" 2 "convert needs -o FILE" ${FFF} convert -q ${EXAMPLES}/manual.fff)
expect_failure("an unknown extension" 2 "no format for this extension (give -t FORMAT)"
               ${FFF} convert -q ${EXAMPLES}/manual.fff -o ${WORK}/manual.xyz)
expect_failure("no pandoc" 2 "install the Debian package pandoc"
               ${CMAKE_COMMAND} -E env FFF_PANDOC=${WORK}/no-such-pandoc
               ${FFF} convert -q ${EXAMPLES}/manual.fff -o ${WORK}/manual.docx)
# A pandoc that fails: the status says so, and neither the file nor the model is left.
# It writes a part of its output first (-o is its sixth argument), as a pandoc that
# fails late does; a file of the same name from before stays as it was.
file(WRITE ${WORK}/failing-pandoc "#!/bin/sh\ncat >/dev/null\necho half > \"$6\"\necho broken >&2\nexit 3\n")
file(WRITE ${WORK}/failed.docx "old")
file(CHMOD ${WORK}/failing-pandoc PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
expect_failure("a failing pandoc" 4 "pandoc failed (exit status 3)"
               ${CMAKE_COMMAND} -E env FFF_PANDOC=${WORK}/failing-pandoc
               ${FFF} convert -q ${EXAMPLES}/manual.fff -o ${WORK}/failed.docx)
file(GLOB left ${WORK}/failed*)
file(READ ${WORK}/failed.docx old)
if(NOT left STREQUAL "${WORK}/failed.docx" OR NOT old STREQUAL "old")
  message(FATAL_ERROR "a failed conversion left ${left} (failed.docx reads \"${old}\")")
endif()

# Conversions at once: each pandoc holds its own input pipe and none of another's, or
# two of them wait for each other's end of input for ever. The stand-in notes the pipe
# on its standard input and every other pipe it holds (pipes fff's own caller passed
# on are no fault of fff's), and writes its output (-o is its sixth argument).
file(WRITE ${WORK}/checking-pandoc [=[#!/usr/bin/python3
import os, sys
held = []
for name in os.listdir('/proc/self/fd'):
    fd = int(name)
    if fd <= 2:
        continue
    try:
        target = os.readlink('/proc/self/fd/%d' % fd)
    except OSError:
        continue
    if target.startswith('pipe:'):
        held.append(target)
with open(os.environ['FFF_PIPES_SEEN'], 'a') as log:
    log.write(' '.join([os.readlink('/proc/self/fd/0')] + held) + '\n')
sys.stdin.buffer.read()
with open(sys.argv[6], 'w') as out:
    out.write('converted\n')
]=])
file(CHMOD ${WORK}/checking-pandoc PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(copies)
foreach(i RANGE 1 8)
  configure_file(${EXAMPLES}/handbook.fff ${WORK}/many/h${i}.fff COPYONLY)
  list(APPEND copies ${WORK}/many/h${i}.fff)
endforeach()
file(COPY ${EXAMPLES}/handbook.def DESTINATION ${WORK}/many)
execute_process(COMMAND ${CMAKE_COMMAND} -E env FFF_PANDOC=${WORK}/checking-pandoc
                        FFF_PIPES_SEEN=${WORK}/pipes-seen.txt
                        ${FFF} convert -q -j 8 -t gfm -o ${WORK}/many-out/ ${copies}
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "conversions at once failed (${rc}): ${err}")
endif()
file(STRINGS ${WORK}/pipes-seen.txt seen)
list(LENGTH seen runs)
if(NOT runs EQUAL 8)
  message(FATAL_ERROR "8 conversions ran pandoc ${runs} times")
endif()
set(inputs)
foreach(line IN LISTS seen)
  string(REPLACE " " ";" line "${line}")
  list(GET line 0 own)
  list(APPEND inputs ${own})
endforeach()
foreach(line IN LISTS seen)
  string(REPLACE " " ";" line "${line}")
  list(REMOVE_AT line 0)
  foreach(pipe IN LISTS line)
    if(pipe IN_LIST inputs)
      message(FATAL_ERROR "a pandoc held another conversion's input ${pipe}")
    endif()
  endforeach()
endforeach()

# A batch: each file into the folder with the extension of -t's format.
execute_process(COMMAND ${FFF} convert -q -t gfm -o ${WORK}/out/ ${EXAMPLES}/manual.fff ${EXAMPLES}/handbook.fff
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the batch failed (${rc}): ${err}")
endif()
foreach(name manual handbook)
  if(NOT EXISTS ${WORK}/out/${name}.md)
    message(FATAL_ERROR "the batch wrote no out/${name}.md")
  endif()
endforeach()
file(READ ${WORK}/out/handbook.md md)
string(FIND "${md}" "## 5. Tabs and line breaks" at)
if(at EQUAL -1)
  message(FATAL_ERROR "out/handbook.md has no '## 5. Tabs and line breaks'")
endif()
file(GLOB models ${WORK}/out/*.json)
if(models)
  message(FATAL_ERROR "the batch left ${models}")
endif()
