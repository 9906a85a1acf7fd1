# The page of a document as a browser shows it: fff html renders DOCUMENT into WORK
# (with the options in ARGS), a copy of the page with the scripts of CHECKER (a
# list apart by "|", the last of which writes the verdict) appended is loaded in
# headless Chromium, and the verdict the checkers leave in the DOM decides. The
# page itself must hold no script and name no file outside the document's own
# objects.
foreach(v FFF DOCUMENT CHECKER WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "browser_test.cmake needs -D${v}=...")
  endif()
endforeach()

find_program(CHROMIUM NAMES chromium chromium-browser)
if(NOT CHROMIUM)
  message(FATAL_ERROR "Chromium is not installed; scripts/bootstrap installs it (Debian package chromium)")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/profile)
execute_process(COMMAND ${FFF} html --quiet ${ARGS} ${DOCUMENT} -o ${WORK}/page.html
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fff html ${DOCUMENT} failed (${rc}): ${err}")
endif()

file(READ ${WORK}/page.html page)
foreach(forbidden "<script" "src=\"http" "href=\"http" "url(")
  string(FIND "${page}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the page holds ${forbidden}")
  endif()
endforeach()
set(checker "")
string(REPLACE "|" ";" scripts "${CHECKER}")
foreach(script IN LISTS scripts)
  file(READ ${script} text)
  string(APPEND checker "${text}\n")
endforeach()
string(REPLACE "</body>" "<script>\n${checker}</script>\n</body>" checked "${page}")
file(WRITE ${WORK}/check.html "${checked}")

set(flags --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
          --disable-component-update --disable-sync --user-data-dir=${WORK}/profile)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  # Chromium's sandbox refuses to run as root.
  list(APPEND flags --no-sandbox)
endif()
execute_process(COMMAND ${CHROMIUM} ${flags} --allow-file-access-from-files --virtual-time-budget=10000
                        --dump-dom file://${WORK}/check.html
                RESULT_VARIABLE rc OUTPUT_VARIABLE dom ERROR_VARIABLE err TIMEOUT 120)
file(WRITE ${WORK}/dom.html "${dom}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "chromium failed (${rc}): ${err}")
endif()
string(REGEX MATCH "<pre id=\"fff-check\">([^<]*)</pre>" found "${dom}")
if(NOT found)
  message(FATAL_ERROR "the checker left no verdict in the page (see ${WORK}/dom.html); chromium said: ${err}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "PASS")
  message(FATAL_ERROR "the page as Chromium shows it:\n${CMAKE_MATCH_1}")
endif()
message(STATUS "Chromium: the page of ${DOCUMENT} as expected")
