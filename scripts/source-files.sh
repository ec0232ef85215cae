# SourceFiles: the project's C and C++ files, NUL-separated: those git tracks,
# or in a copy without git, those outside the build folders.
SourceFiles() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}
