#!/usr/bin/env bash
# Keeps the README and the two documents under docs/ honest: every link and picture they point at
# exists (with its heading, for a link to one), every picture of the guide is one that
# scripts/guide-images makes, every script, source path, build folder, built file and tool they name
# is there, and every build target they tell people to build exists.
#
#   check-doc-paths.sh SOURCE_ROOT BUILD_FOLDER BUILD_CONFIG
set -uo pipefail
root=$1
build=$2
config=$3
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

docs=("$root/README.md" "$root/docs/guide.md" "$root/docs/development.md")
for doc in "${docs[@]}"; do
  [ -f "$doc" ] || fail "missing document: $doc"
done

# A heading's anchor as the usual Markdown renderers make it.
slug() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'; }
has_anchor() {
  local file=$1 anchor=$2 heading
  while IFS= read -r heading; do
    [ "$(slug "$heading")" = "$anchor" ] && return 0
  done < <(sed -n 's/^#\{1,6\} \{1,\}//p' "$file")
  return 1
}

# 1. Links and pictures.
for doc in "${docs[@]}"; do
  [ -f "$doc" ] || continue
  dir=$(dirname "$doc")
  while IFS= read -r target; do
    case "$target" in http://*|https://*|mailto:*) continue ;; esac
    path=${target%%#*}
    anchor=""
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    file=$doc
    if [ -n "$path" ]; then
      file="$dir/$path"
      if [ ! -e "$file" ]; then
        fail "${doc#"$root"/}: links to $target, which does not exist"
        continue
      fi
    fi
    if [ -n "$anchor" ] && ! has_anchor "$file" "$anchor"; then
      fail "${doc#"$root"/}: links to $target, but there is no such heading"
    fi
  done < <(grep -o '](\([^)]*\))' "$doc" | sed 's/^](\(.*\))$/\1/')
done

# 2. Every picture of the guide is made again by scripts/guide-images.
if [ -f "$root/docs/guide.md" ]; then
  while IFS= read -r picture; do
    name=$(basename "$picture" .png)
    if [ "$name" != window ] && ! grep -qw -- "$name" "$root/scripts/guide-images"; then
      fail "docs/guide.md: shows $picture, which scripts/guide-images does not make"
    fi
  done < <(grep -o '](images/[^)]*\.png)' "$root/docs/guide.md" | sed 's/^](\(.*\))$/\1/')
fi

# 3. Paths named in code: backticked words, and every word of the README's code blocks.
check_word() {
  local doc=$1 word=$2 first rest name sub
  word=${word%[,.;:)]}
  case "$word" in ''|~*|\$*|/*|-*|http*|*:*|*'<'*|*'*'*|*=*) return ;; esac
  [[ "$word" == */* ]] || return
  first=${word%%/*}
  if [ "$first" = build ]; then
    rest=${word#build/}
    name=${rest%%/*}
    sub=${rest#"$name"}
    sub=${sub#/}
    if [ -z "$sub" ]; then
      grep -rqF -- "build/$name" "$root/scripts" "$root/.ci" \
        || fail "${doc#"$root"/}: names $word, which no script makes"
    else
      # A Release path is checked against this build's own configuration.
      sub=$(printf '%s' "$sub" | sed "s#\(^\|/\)Release\(/\|\$\)#\1$config\2#g")
      [ -e "$build/$sub" ] || fail "${doc#"$root"/}: names $word, but $build/$sub does not exist"
    fi
    return
  fi
  # Only what lives in the source tree or the build folder; a user's folders are not here.
  [ -e "$root/$first" ] || return
  [ -e "$root/$word" ] || [ -e "$build/$word" ] \
    || fail "${doc#"$root"/}: names $word, which is neither in the source tree nor in the build folder"
}
for doc in "${docs[@]}"; do
  [ -f "$doc" ] || continue
  while IFS= read -r span; do
    for word in $span; do check_word "$doc" "$word"; done
  done < <(grep -o '`[^`]*`' "$doc" | tr -d '`')
done
readme_code=$(awk '/^```/ { inside = !inside; next } inside' "$root/README.md")
for word in $readme_code; do check_word "$root/README.md" "$word"; done

# 4. Commands: the scripts the README runs, and the targets it builds.
while IFS= read -r script; do
  [ -x "$root/$script" ] || fail "README.md: runs $script, which is not an executable script"
done < <(printf '%s\n' "$readme_code" | grep -o '^scripts/[a-z-]*' | sort -u)
while IFS= read -r line; do
  for target in ${line#*--target}; do
    grep -q "^build $target:" "$build/build.ninja" \
      || fail "README.md: builds target $target, which this build does not have"
  done
done < <(printf '%s\n' "$readme_code" | grep -- '--target')

if [ "$failures" -ne 0 ]; then
  echo "$failures problem(s) in the documents"
  exit 1
fi
echo "documents: every link, picture, path and command checked"
