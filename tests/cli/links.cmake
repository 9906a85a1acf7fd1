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
             "OUT=^--- header ---\nAnnual report, page {page}\n--- end of header ---\n--- footer ---\nPrinted in Annual report on page {page}.\n--- end of footer ---\nBody text bold and plain.\nGI and GP do nothing in the main text.\n$")
fff_cli_test(text_no_parts 0 "text|--no-parts|links_parts.fff"
             "OUT=^Body text bold and plain.\nGI and GP do nothing in the main text.\n$")
# `fff records` prints each stream after its announcement, as the golden files do.
fff_cli_test(golden_links_parts 0 "records|links_parts.fff" OUT_FILE=${_fff_golden}/links_parts.records SKIP_HEADER=1)
fff_cli_test(golden_links_parts_many 0 "records|--buffer-size|300|links_parts_many.fff"
             OUT_FILE=${_fff_golden}/links_parts_many.records SKIP_HEADER=1)
