#!/usr/bin/env bash
# Fails when an engine file uses a layer its own may not (engine/layers says which may use which),
# or includes an engine file without naming its folder from engine/.
#
# A use is a file the compiler opens, not a line of text: every engine source and header is
# preprocessed with the engine target's own flags, and -H lists each file opened under the one
# that opened it, so brackets, "..", macros and comments hide nothing. Each file is preprocessed
# from a copy in a folder of its own, so an include found only beside its includer fails there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
engine=$root/engine
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT PIPE TERM
status=0

# Each layer with all it may use: itself, those its line names, and theirs in turn.
awk '
  function reach(layer,   seen, queue, head, tail, parts, n, i, out) {
    queue[tail = 1] = layer
    seen[layer] = 1
    out = layer
    for (head = 1; head <= tail; head++) {
      n = split(uses[queue[head]], parts, " ")
      for (i = 1; i <= n; i++)
        if (!(parts[i] in seen)) {
          seen[parts[i]] = 1
          queue[++tail] = parts[i]
          out = out " " parts[i]
        }
    }
    return out
  }
  /^[[:space:]]*(#|$)/ { next }
  $1 in uses { print "engine/layers:" FNR ": a second line for " $1 > "/dev/stderr"; bad = 1; next }
  {
    order[++count] = $1
    at[$1] = FNR
    uses[$1] = ""
    for (i = 2; i <= NF; i++) uses[$1] = uses[$1] " " $i
  }
  END {
    for (k = 1; k <= count; k++) {
      layer = order[k]
      n = split(uses[layer], parts, " ")
      for (i = 1; i <= n; i++)
        if (!(parts[i] in uses)) {
          print "engine/layers:" at[layer] ": " parts[i] " has no line of its own" > "/dev/stderr"
          bad = 1
        }
    }
    for (k = 1; k <= count; k++) {
      layer = order[k]
      all = reach(layer)
      n = split(all, parts, " ")
      for (i = 2; i <= n; i++)
        if (layer < parts[i] && index(" " reach(parts[i]) " ", " " layer " ")) {
          print "engine/layers: " layer " and " parts[i] " may each use the other" > "/dev/stderr"
          bad = 1
        }
      print layer "\t" all
    }
    exit bad
  }' "$engine/layers" > "$tmp/allowed" || status=1

# Every folder of engine/ is a layer, every layer a folder, and every source is in one.
find "$engine" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort > "$tmp/folders"
cut -f1 "$tmp/allowed" | sort > "$tmp/layers"
while read -r folder; do
  echo "engine/$folder/ is a folder engine/layers does not name" >&2
  status=1
done < <(comm -23 "$tmp/folders" "$tmp/layers")
while read -r layer; do
  echo "engine/layers names $layer, which is no folder of engine/" >&2
  status=1
done < <(comm -13 "$tmp/folders" "$tmp/layers")
sources() {
  find "$engine" "$@" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \
    -o -name '*.hpp' \) -print0 | sort -z
}
while IFS= read -r -d '' file; do
  echo "engine/${file##*/} is in no layer: each engine file belongs in a layer's folder" >&2
  status=1
done < <(sources -maxdepth 1)

# The engine target's real compile commands, from a configure without JUCE, which takes seconds.
if ! cmake -S "$root" -B "$tmp/build" -G "Unix Makefiles" -DQUILLOMERE_WITH_PLUGIN=OFF \
  -DQUILLOMERE_WITH_BENCHMARK=OFF -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  > "$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log" >&2
  echo "layer check: configuring the engine failed" >&2
  exit 1
fi
# Directory, file and command of each of its entries, tab-separated; CMake escapes only \ and ".
awk '
  function value(line,   out, i, c) {
    sub(/^[^:]*:[[:space:]]*"/, "", line)
    sub(/",?[[:space:]]*$/, "", line)
    out = ""
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "\\") c = substr(line, ++i, 1)
      out = out c
    }
    return out
  }
  /^[[:space:]]*"directory":/ { directory = value($0) }
  /^[[:space:]]*"command":/ { command = value($0) }
  /^[[:space:]]*"file":/ { file = value($0) }
  /^[[:space:]]*}/ {
    if (command ~ /quillomere_engine\.dir\//) print directory "\t" file "\t" command
    directory = command = file = ""
  }' "$tmp/build/compile_commands.json" > "$tmp/entries"

# One job a file, run in the entry's directory: the file's name, then what the preprocessor says
# of a copy of it in a folder of its own, then its exit status.
count=0
job() { # file directory command...
  local file=$1 directory=$2 copy
  shift 2
  count=$((count + 1))
  copy=$tmp/alone.$count/${file##*/}
  {
    printf 'printf "%%s\\n" %q\n' "$file"
    printf 'mkdir %q && cp %q %q && cd %q &&' "${copy%/*}" "$file" "$copy" "$directory"
    printf ' %q' "$@" "$copy"
    printf '\necho "exit $?"\n'
  } > "$tmp/job.$count"
}
declare -A compiled
words=()
while IFS=$'\t' read -r directory file command; do
  eval "words=($command)" # as a shell would split it
  flags=()
  for ((i = 0; i < ${#words[@]}; i++)); do
    case ${words[i]} in
      -o) i=$((i + 1)) ;; # and its object
      -c | "$file") ;;
      *) flags+=("${words[i]}") ;;
    esac
  done
  if [ "$count" -eq 0 ]; then
    header_directory=$directory
    header_flags=("${flags[@]}")
  fi
  job "$file" "$directory" "${flags[@]}" -E -H -o /dev/null
  compiled[$file]=1
done < "$tmp/entries"
if [ "$count" -eq 0 ]; then
  echo "layer check: compile_commands.json holds no entry of quillomere_engine" >&2
  exit 1
fi
# Headers, and any source the target leaves out, as C++ with the target's flags.
while IFS= read -r -d '' file; do
  if [ -z "${compiled[$file]-}" ]; then
    job "$file" "$header_directory" "${header_flags[@]}" -E -H -o /dev/null -x c++
  fi
done < <(sources)

printf '%s\0' "$tmp"/job.* | xargs -0 -n 1 -P "$(nproc)" sh -c 'bash "$1" > "$1.out" 2>&1' sh

# Each path the compiler printed, with the real one: ".." and links resolved.
sed -n 's/^\.\{1,\} //p' "$tmp"/job.*.out | sort -u > "$tmp/printed"
tr '\n' '\0' < "$tmp/printed" | xargs -0 -r realpath -m -- | paste "$tmp/printed" - > "$tmp/real"

# Each file the compiler opened in engine/ is a use by the nearest engine file above it in the
# tree: the includer itself, or the engine file that reached it through Highway's headers.
awk -F '\t' -v engine="$engine" -v tmp="$tmp" '
  function inside(path) { return index(path, engine "/") == 1 }
  function name(path) { return "engine/" substr(path, length(engine) + 2) }
  function layer(path) {
    path = substr(path, length(engine) + 2)
    return index(path, "/") ? substr(path, 1, index(path, "/") - 1) : "no layer"
  }
  function swap(text, from, to,   out, at) {
    out = ""
    while ((at = index(text, from)) > 0) {
      out = out substr(text, 1, at - 1) to
      text = substr(text, at + length(from))
    }
    return out text
  }
  FILENAME == ARGV[1] { allowed[$1] = " " $2 " "; next }
  FILENAME == ARGV[2] { real[$1] = $2; next }
  FNR == 1 {
    main = $0
    job = substr(FILENAME, length(tmp) + 6)
    sub(/\.out$/, "", job)
    n = split(main, parts, "/")
    copy = tmp "/alone." job "/" parts[n]
    stack[0] = main
    guards = 0
    errors = ""
    next
  }
  /^exit [0-9]+$/ {
    if ($0 != "exit 0") {
      failed = 1
      printf "%s", errors != "" ? errors : name(main) ": the preprocessor failed\n" > "/dev/stderr"
    }
    next
  }
  guards { next }
  /^Multiple include guards may be useful for:/ { guards = 1; next }
  /^\.+ / {
    depth = index($0, " ") - 1
    path = real[substr($0, depth + 2)]
    stack[depth] = path
    if (inside(path)) {
      for (up = depth - 1; !inside(stack[up]); up--) continue
      from = layer(stack[up])
      to = layer(path)
      # A layer engine/layers lacks has been reported whole.
      if ((from in allowed) && !index(allowed[from], " " to " ")) {
        print name(stack[up]) ": " from " may not use " name(path) " (" to ")" | "sort -u >&2"
        bad = 1
      }
    }
    next
  }
  / error: / { errors = errors swap(swap($0, copy, name(main)), engine "/", "engine/") "\n" }
  END {
    close("sort -u >&2")
    if (failed)
      print "Each engine file is preprocessed away from its folder: an include of an engine file " \
        "names its folder (\"formant/FormantChannel.h\", not \"FormantChannel.h\")." > "/dev/stderr"
    exit bad || failed
  }' "$tmp/allowed" "$tmp/real" "$tmp"/job.*.out || status=1

if [ "$status" -eq 0 ]; then
  echo "layers ok: $count engine files, each using only what engine/layers allows its layer"
fi
exit "$status"
