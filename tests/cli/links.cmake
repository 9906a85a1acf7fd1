# fff text and fff info on documents with headers, footers and information tags.
# Included by CMakeLists.txt inside its test section (fff_cli_test, _fff_cli_dir).
file(WRITE ${_fff_cli_dir}/empty.fff "")
file(WRITE ${_fff_cli_dir}/info.fff "<TT:\"Annual report\"><SU:Money><AU:\"Smith><AS:What it is about><RM:Remarks\"><RE:3>Text")
fff_cli_test(info 0 "info|${_fff_cli_dir}/info.fff"
             "OUT=^title: \"Annual report\"\nsubject: \"Money\"\nauthor: \"Smith\"\nabstract: \"What it is about\"\nremarks: \"Remarks\"\nrevision: \"3\"\nsize: 85\ncharacter set: 7\n$")
fff_cli_test(info_missing_values 0 "info|links_parts.fff"
             "OUT=^title: \"Annual report\"\nsubject: none\nauthor: \"Somebody\"\nabstract: none\nremarks: none\nrevision: none\nsize: [0-9]+\ncharacter set: 7\n$")
fff_cli_test(info_empty 0 "info|${_fff_cli_dir}/empty.fff" "OUT=^no summary: the document is empty\n$")
fff_cli_test(text_parts 0 "text|links_parts.fff"
             "OUT=^--- header ---\nAnnual report, page {page}\n--- end of header ---\n--- footer ---\nPrinted in Annual report on page {page}.\n--- end of footer ---\nBody text bold and plain.\n\nGI and GP do nothing in the main text.\n$")
fff_cli_test(text_no_parts 0 "text|--no-parts|links_parts.fff"
             "OUT=^Body text bold and plain.\n\nGI and GP do nothing in the main text.\n$")
# `fff records` prints each stream after its announcement, as the golden files do.
fff_cli_test(golden_links_parts 0 "records|links_parts.fff" OUT_FILE=${_fff_golden}/links_parts.records SKIP_HEADER=1)
fff_cli_test(golden_links_parts_many 0 "records|--buffer-size|300|links_parts_many.fff"
             OUT_FILE=${_fff_golden}/links_parts_many.records SKIP_HEADER=1)

# fff text: a blank line between paragraphs, none for an empty one; scripts marked
# (or not, with --plain-scripts); escape sequences shown on a terminal, passed on
# into a file or a pipe.
file(WRITE ${_fff_cli_dir}/scripts.fff "E = mc<SP>2<SS>, x<SB>i<SS>, 10<SP>5.255<SS>.<HR><HR>next<CR>line")
fff_cli_test(text_paragraphs_and_scripts 0 "text|${_fff_cli_dir}/scripts.fff"
             "OUT=^E = mc\\^{2}, x_{i}, 10\\^{5.255}.\n\nnext\nline$")
fff_cli_test(text_plain_scripts 0 "text|--plain-scripts|${_fff_cli_dir}/scripts.fff"
             "OUT=^E = mc2, xi, 105.255.\n\nnext\nline$")
string(ASCII 27 _esc)
string(ASCII 127 _del)
file(WRITE ${_fff_cli_dir}/escapes.fff "a${_esc}(31mb${_del}c")
fff_cli_test(text_controls_on_terminal 0 "text|-q|${_fff_cli_dir}/escapes.fff" TTY=1
             "OUT=a\\^.\\(31mb\\^\\?c" "NOT_OUT=${_esc}|${_del}")
fff_cli_test(text_controls_into_a_pipe 0 "text|${_fff_cli_dir}/escapes.fff" "OUT=^a${_esc}\\(31mb${_del}c$")

# fff info on a document of 2 GiB and more: the summary's 32-bit size cannot hold
# it, the file system's size is given (a sparse file, so it costs no space).
execute_process(COMMAND truncate -s 2147483648 ${_fff_cli_dir}/two-gib.fff)
fff_cli_test(info_size_past_32_bits 0 "info|${_fff_cli_dir}/two-gib.fff" "OUT=\nsize: 2147483648\n")
fff_cli_test(info_json_size_past_32_bits 0 "info|--json|${_fff_cli_dir}/two-gib.fff" "OUT=\"size\":2147483648[,}]")
