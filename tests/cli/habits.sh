#!/usr/bin/env bash
# fff's habits that need a file system or a process around it: writing through
# links, keeping permissions, interrupts, an empty encoding name, and the man page
# and completions of the installed tree.
#   habits.sh CASE FFF WORKDIR
set -uo pipefail
case_name=$1 fff=$2 work=$3
prefix=$(cd "$(dirname "$fff")/.." && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'ab<CR>c' >doc.fff

# A document that takes a while: 40 MB of paragraphs with formatting.
big() {
  local line='Some text <BD+>bold<BD-> and <IT+>italic<IT-> words.<CR>More text on the line<PB>'
  yes "$line" | head -c 40000000 | tr -d '\n' >big.fff
}

case $case_name in
symlink)
  # -o onto a link writes the link's target; the link stays a link.
  mkdir real
  printf 'old' >real/target.txt
  ln -s real/target.txt link.txt
  "$fff" text -o link.txt doc.fff || fail "status $?"
  [ -L link.txt ] || fail "the link was replaced"
  [ "$(cat real/target.txt)" = $'ab\nc' ] || fail "target holds: $(cat real/target.txt)"
  # A chain of links, the last one relative to its own folder.
  mkdir sub
  ln -s ../real/target.txt sub/second.txt
  ln -s sub/second.txt first.txt
  "$fff" html -o first.txt doc.fff || fail "status $?"
  [ -L first.txt ] && [ -L sub/second.txt ] || fail "a link of the chain was replaced"
  grep -q '<!DOCTYPE html>' real/target.txt || fail "the chain's target was not written"
  ls real | grep -q part && fail "a temporary file was left: $(ls real)"
  # A dangling link: its target is created.
  ln -s made.txt dangling.txt
  "$fff" text -o dangling.txt doc.fff || fail "status $?"
  [ -L dangling.txt ] && [ -f made.txt ] || fail "dangling link not written through"
  ;;
permissions)
  # A replaced file keeps its mode; a new file gets the umask's.
  for mode in 640 600 755 444; do
    printf 'old' >out.txt
    chmod "$mode" out.txt
    "$fff" text -o out.txt doc.fff || fail "status $? for mode $mode"
    got=$(stat -c %a out.txt)
    [ "$got" = "$mode" ] || fail "mode $mode became $got"
    [ "$(cat out.txt)" = $'ab\nc' ] || fail "mode $mode: not written"
  done
  (umask 027 && "$fff" text -o new.txt doc.fff) || fail "status $?"
  [ "$(stat -c %a new.txt)" = 640 ] || fail "a new file got $(stat -c %a new.txt) under umask 027"
  ;;
interrupt)
  # Job control: a background job of a script would otherwise start with SIGINT
  # ignored, and fff leaves an ignored signal ignored.
  set -m
  big
  for sig in INT TERM; do
    want=$([ $sig = INT ] && echo 130 || echo 143)
    for cmd in html text; do
      rm -rf out && mkdir out
      # A single file, then a batch writing several at once.
      "$fff" $cmd -o out/page.$cmd big.fff 2>err.txt &
      pid=$!
      for _ in $(seq 1 200); do
        ls out | grep -q part && break
        sleep 0.02
      done
      ls out | grep -q part || fail "$cmd: no partial file appeared (the conversion ended too soon?)"
      kill -s $sig $pid
      wait $pid
      rc=$?
      [ $rc = "$want" ] || fail "$cmd SIG$sig: status $rc, expected $want"
      [ -z "$(ls out)" ] || fail "$cmd SIG$sig: left $(ls out)"
    done
    rm -rf out && mkdir out
    cp big.fff big2.fff && cp big.fff big3.fff
    "$fff" html -j 3 -o out/ big.fff big2.fff big3.fff 2>err.txt &
    pid=$!
    for _ in $(seq 1 200); do
      [ "$(ls out | grep -c part)" -ge 2 ] && break
      sleep 0.02
    done
    kill -s $sig $pid
    wait $pid
    rc=$?
    [ $rc = "$want" ] || fail "batch SIG$sig: status $rc, expected $want"
    ls out | grep -q part && fail "batch SIG$sig: left $(ls out)"
  done
  # The file an interrupted run would have replaced is still what it was.
  printf 'keep' >kept.txt
  "$fff" text -o kept.txt big.fff &
  pid=$!
  for _ in $(seq 1 200); do ls | grep -q 'kept.txt.part' && break; sleep 0.02; done
  kill -s INT $pid
  wait $pid
  [ "$(cat kept.txt)" = keep ] || fail "the replaced file changed"
  ;;
batch-bar)
  # On a terminal, a batch's overall bar counts finished files only: while the big
  # file is still being read after the small one finished, it reads half, 1/2.
  command -v script >/dev/null || { echo "ok: no script(1), skipped"; exit 0; }
  big
  script -qec "$fff text -j 2 -o out/ doc.fff big.fff" /dev/null >tty.txt 2>&1 || fail "status $?"
  tr '\r' '\n' <tty.txt | grep -a 'all \[' >bars.txt || fail "no overall bar: $(head -c 300 tty.txt)"
  grep -aqE 'all \[#{10} {10}\] 1/2' bars.txt || fail "no half bar at 1/2: $(sort -u bars.txt | head)"
  if grep -aE 'all \[[^]]*\] [01]/2' bars.txt | grep -avE 'all \[ {20}\] 0/2|all \[#{10} {10}\] 1/2' | grep -aq .; then
    fail "the overall bar ran ahead of the finished files: $(sort -u bars.txt | head)"
  fi
  grep -aqE 'all \[#{20}\] 2/2' bars.txt || fail "no full bar at the end"
  ;;
empty-encoding)
  "$fff" text --encoding '' doc.fff >out.txt 2>err.txt
  rc=$?
  [ $rc = 2 ] || fail "status $rc"
  grep -q '^fff: .*empty name' err.txt || fail "message: $(cat err.txt)"
  "$fff" text --encoding NO-SUCH doc.fff >out.txt 2>err.txt
  [ $? = 2 ] && grep -q '^fff: --encoding NO-SUCH' err.txt || fail "unknown name: $(cat err.txt)"
  ;;
man-and-completions)
  man1=$prefix/share/man/man1/fff.1
  bashc=$prefix/share/bash-completion/completions/fff
  zshc=$prefix/share/zsh/vendor-completions/_fff
  for f in "$man1" "$bashc" "$zshc"; do [ -s "$f" ] || fail "$f not installed"; done
  # Every option a command's help lists is in the man page and in both completions
  # for that command.
  source "$bashc"
  for cmd in records text json html info; do
    opts=$("$fff" $cmd --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$opts" ] || fail "$cmd --help lists no options"
    COMP_WORDS=(fff $cmd --)
    COMP_CWORD=2
    COMPREPLY=()
    _fff
    completed=" ${COMPREPLY[*]} "
    for o in $opts; do
      grep -qF -- "$(printf '%s' "$o" | sed 's/-/\\-/g')" "$man1" || fail "man page lacks $o"
      [[ $completed == *" $o "* ]] || fail "bash completion of '$cmd --' lacks $o"
      grep -qE -- "(^|[ ({,'])$o([][,:' }]|$)" "$zshc" || fail "zsh completion lacks $o"
    done
  done
  # Options of other commands are not offered: --merge-text belongs to records,
  # and before a command only the options every command has are.
  for line in "text --me" "--me"; do
    read -ra COMP_WORDS <<<"fff $line"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
    _fff
    [ ${#COMPREPLY[@]} = 0 ] || fail "'$line' offers ${COMPREPLY[*]}"
  done
  # The command is completed first, and the command is found after options.
  COMP_WORDS=(fff ht) COMP_CWORD=1 COMPREPLY=()
  _fff
  [[ " ${COMPREPLY[*]} " == *" html "* ]] || fail "commands: ${COMPREPLY[*]}"
  COMP_WORDS=(fff -q records --mer) COMP_CWORD=3 COMPREPLY=()
  _fff
  [ "${COMPREPLY[*]}" = --merge-text ] || fail "after an option: ${COMPREPLY[*]}"
  COMP_WORDS=(fff text --encoding U) COMP_CWORD=3 COMPREPLY=()
  _fff
  [[ " ${COMPREPLY[*]} " == *" UTF-8 "* ]] || fail "encodings: ${COMPREPLY[*]}"
  if command -v zsh >/dev/null; then
    zsh -n "$zshc" || fail "zsh: syntax"
    # With zsh's completion functions stubbed, _fff hands _arguments the options
    # of the command on the line, wherever it stands, and only those.
    for line in "text -q" "-q html" "records"; do
      cmd=$(printf '%s\n' $line | grep -vE '^-')
      # The script ends by calling _fff itself, as compinit's autoload does.
      got=$(zsh -f -c '_arguments() { print -rl -- "$@" } ; _describe() { } ; _files() { }
                      words=(fff "${@:2}" ""); source "$1"' zsh "$zshc" $line)
      for o in $("$fff" "$cmd" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        printf '%s\n' "$got" | grep -qE -- "(^|[,'{()])$o([][,:'} ]|$)" || fail "zsh after '$line' lacks $o"
      done
      if [ "$cmd" != records ]; then
        printf '%s\n' "$got" | grep -q -- '--merge-text' && fail "zsh after '$line' offers --merge-text"
      fi
    done
  fi
  bash -n "$bashc" || fail "bash: syntax"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$man1" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"
  fi
  grep -q '^\.SH EXIT STATUS' "$man1" && grep -q 'confine' "$man1" || fail "man page sections"
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"
