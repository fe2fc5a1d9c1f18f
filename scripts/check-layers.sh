#!/usr/bin/env bash
# Fails when an engine file uses a layer its own may not (engine/layers says which may use which),
# or includes an engine file without naming its folder from engine/.
#
#   scripts/check-layers.sh [cmake arguments...]
#
# The arguments go to its configure after its own, so that another build's compiler and flags are
# checked too: -DCMAKE_TOOLCHAIN_FILE=... for a cross build, -DCMAKE_CXX_COMPILER=clang++, or
# -DBUILD_TESTING=OFF where the tests cannot be configured (it leaves out the counting engine).
#
# A use is a file the compiler opens, not a line of text: every engine source and header is
# preprocessed with the flags of each build that compiles engine sources (the shipping engine and
# the tests' counting one today), and -H lists each file opened under the one that opened it, so
# brackets, "..", macros, comments and one build's #ifdefs hide nothing. Each file is preprocessed
# from a copy in a folder of its own, so an include found only beside its includer fails there;
# the copy is reached through an #include of its own, so that every listing names at least it, and
# one that does not, as from a compiler that loses stderr, fails instead of passing empty.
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

# The real compile commands, from a configure without JUCE that takes seconds; with the tests, as
# they build the engine again to count (QUILLOMERE_COUNT_DERIVED_MAKES).
if ! cmake -S "$root" -B "$tmp/build" -G "Unix Makefiles" -DQUILLOMERE_WITH_PLUGIN=OFF \
  -DQUILLOMERE_WITH_BENCHMARK=OFF -DBUILD_TESTING=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
  > "$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log" >&2
  echo "layer check: configuring the engine failed" >&2
  exit 1
fi
if [ ! -f "$tmp/build/compile_commands.json" ]; then
  echo "layer check: the configure wrote no compile_commands.json" >&2
  exit 1
fi
# Directory, file and command of each entry that compiles an engine file, whichever target it is
# for, tab-separated; CMake escapes only \ and ".
awk -v engine="$engine" '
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
    if (index(file, engine "/") == 1) print directory "\t" file "\t" command
    directory = command = file = ""
  }' "$tmp/build/compile_commands.json" > "$tmp/entries"

# A build is a directory and flags that some engine file is compiled with, named by the targets
# whose objects it makes. Each engine file is preprocessed once under each build: a source with
# its own command, the rest as C++. One job a file and build, run in the build's directory: what
# the preprocessor says of a file that includes the copy, then its exit status.
count=0
declare -A build_names done_jobs copies
folders=()
builds=()
words=()
job_file=()
job_build=()
job() { # file build directory command...
  local file=$1 build=$2 directory=$3 main
  shift 3
  count=$((count + 1))
  job_file[count]=$file
  job_build[count]=$build
  done_jobs[$build$file]=1
  if [ -z "${copies[$file]-}" ]; then
    folders+=("$tmp/alone.$((${#folders[@]} + 1))")
    copies[$file]=${folders[-1]}/${file##*/}
  fi
  main=$tmp/main.$count.${file##*/}
  printf '#include "%s"\n' "${copies[$file]}" > "$main"
  {
    printf 'cd %q &&' "$directory"
    printf ' %q' "$@" "$main"
    printf '\necho "exit $?"\n'
  } > "$tmp/job.$count"
}
while IFS=$'\t' read -r directory file command; do
  eval "words=($command)" # as a shell would split it
  flags=()
  object=
  for ((i = 0; i < ${#words[@]}; i++)); do
    case ${words[i]} in
      -o) # and its object, which names the target
        i=$((i + 1))
        object=${words[i]-}
        ;;
      -c | "$file") ;;
      *) flags+=("${words[i]}") ;;
    esac
  done
  printf -v build '%q ' "$directory" "${flags[@]}"
  target="build $((${#builds[@]} + 1))"
  [[ $object =~ CMakeFiles/([^/]+)\.dir/ ]] && target=${BASH_REMATCH[1]}
  if [ -z "${build_names[$build]-}" ]; then
    builds+=("$build")
    build_names[$build]=$target
  elif [[ ", ${build_names[$build]}, " != *", $target, "* ]]; then
    build_names[$build]+=", $target"
  fi
  if [ -z "${done_jobs[$build$file]-}" ]; then
    job "$file" "$build" "$directory" "${flags[@]}" -E -H -o /dev/null
  fi
done < "$tmp/entries"
if [ "$count" -eq 0 ]; then
  echo "layer check: compile_commands.json holds no command that compiles an engine file" >&2
  exit 1
fi
sources > "$tmp/files" # here, as a failure in <(...) would go unseen
mapfile -d '' files < "$tmp/files"
for build in "${builds[@]}"; do
  eval "words=($build)"
  for file in "${files[@]}"; do
    if [ -z "${done_jobs[$build$file]-}" ]; then
      job "$file" "$build" "${words[@]}" -E -H -o /dev/null -x c++
    fi
  done
done
for ((n = 1; n <= count; n++)); do
  file=${job_file[n]}
  printf '%s\t%s\t%s\t%s\n' "$n" "$file" "${build_names[${job_build[n]}]}" "${copies[$file]}"
done > "$tmp/jobs"

# The copies, by one mkdir and one awk rather than a process a file: processes are what cost.
originals=("${!copies[@]}")
mkdir -- "${folders[@]}"
for file in "${originals[@]}"; do
  : > "${copies[$file]}" # an empty file has no line to print
done
awk -F '\t' 'FILENAME == ARGV[1] { to[$2] = $4; next }
  FNR == 1 { close(out); out = to[FILENAME] }
  { print > out }' "$tmp/jobs" "${originals[@]}"

# A job that fails to run shows below as one without its output or its exit status.
if ! for ((n = 1; n <= count; n++)); do printf '%s\0' "$tmp/job.$n"; done |
  xargs -0 -n 1 -P "$(nproc)" bash -c '. "$1" > "$1.out" 2>&1' bash; then
  echo "layer check: running the preprocessor failed" >&2
  status=1
fi
outputs=()
for ((n = 1; n <= count; n++)); do
  if [ -f "$tmp/job.$n.out" ]; then outputs+=("$tmp/job.$n.out"); fi
done

# Each path the compiler printed, with the real one: ".." and links resolved. /dev/null keeps sed
# and awk from reading stdin when no job left output.
sed -n 's/^\.\{1,\} //p' /dev/null "${outputs[@]}" | sort -u > "$tmp/printed"
tr '\n' '\0' < "$tmp/printed" | xargs -0 -r realpath -m -- | paste "$tmp/printed" - > "$tmp/real"

# Each file the compiler opened in engine/ is a use by the nearest engine file above it in the
# tree: the includer itself, or the engine file that reached it through Highway's headers. Each
# fault is told once, with the builds that show it in brackets.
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
  function fault(text, job) {
    if (!(text in shown))
      shown[text] = builds[job]
    else if (!index(", " shown[text] ", ", ", " builds[job] ", "))
      shown[text] = shown[text] ", " builds[job]
  }
  FILENAME == ARGV[1] { allowed[$1] = " " $2 " "; next }
  FILENAME == ARGV[2] { real[$1] = $2; next }
  FILENAME == ARGV[3] { file[$1] = $2; builds[$1] = $3; copies[$1] = $4; jobs = $1; next }
  FNR == 1 {
    job = substr(FILENAME, length(tmp) + 6)
    sub(/\.out$/, "", job)
    copy = copies[job]
    stack[0] = file[job]
    guards = 0
  }
  { last[job] = $0 }
  /^exit [0-9]+$/ { next }
  guards { next }
  /^Multiple include guards may be useful for:/ { guards = 1; next }
  /^\.+ / {
    depth = index($0, " ") - 1
    printed = substr($0, depth + 2)
    if (depth == 1 && printed == copy) {
      listed[job] = 1
      stack[1] = file[job]
      next
    }
    path = real[printed]
    stack[depth] = path
    if (inside(path)) {
      for (up = depth - 1; !inside(stack[up]); up--) continue
      from = layer(stack[up])
      to = layer(path)
      # A layer engine/layers lacks has been reported whole.
      if ((from in allowed) && !index(allowed[from], " " to " "))
        fault(name(stack[up]) ": " from " may not use " name(path) " (" to ")", job)
    }
    next
  }
  / error: / {
    errors[job] = errors[job] "\n" swap(swap($0, copy, name(file[job])), engine "/", "engine/")
  }
  END {
    for (job = 1; job <= jobs; job++) {
      what = name(file[job]) ": the preprocessor "
      if (!(job in last))
        fault(what "left no output", job)
      else if (last[job] !~ /^exit [0-9]+$/)
        fault(what "stopped before it told its exit status", job)
      else if (last[job] != "exit 0") {
        failed = 1
        if (errors[job] == "") fault(what "failed, " last[job], job)
        n = split(substr(errors[job], 2), parts, "\n")
        for (i = 1; i <= n; i++) fault(parts[i], job)
      } else if (!listed[job]) {
        fault(what "listed no file it opened, not even this one", job)
        unlisted = 1
      }
    }
    for (text in shown) {
      print text " [" shown[text] "]" | "sort >&2"
      bad = 1
    }
    close("sort >&2")
    if (failed)
      print "Each engine file is preprocessed away from its folder: an include of an engine file " \
        "names its folder (\"formant/FormantChannel.h\", not \"FormantChannel.h\")." > "/dev/stderr"
    if (unlisted)
      print "-H lists the files the preprocessor opens on stderr: a compiler, or a wrapper of " \
        "it, that loses stderr hides every include." > "/dev/stderr"
    exit bad
  }' "$tmp/allowed" "$tmp/real" "$tmp/jobs" /dev/null "${outputs[@]}" || status=1

if [ "$status" -eq 0 ]; then
  names=
  for build in "${builds[@]}"; do names+="${names:+; }${build_names[$build]}"; done
  echo "layers ok: ${#files[@]} engine files, each using only what engine/layers allows its" \
    "layer, as built for $names"
fi
exit "$status"
