# Sourced by scripts/cross-deps-windows, cross-deps-web and cross-deps-arm64:
# an apt of their own, which fetches Debian 12's packages or source packages
# into a folder of theirs, checked against the archive's signed indexes with
# the keys of the machine's debian-archive-keyring, and leaves the machine's
# apt, dpkg and sources as they are; and the steps they build with, each
# with its output in a log.
#
# Before sourcing, set `folder` (the script's folder, absolute) and `tool`
# (the script's name, for its messages).

mkdir -p "$folder/logs"

# run LOG COMMAND...: runs the command with its output in logs/LOG.log; if it
# fails, shows the log's end and stops.
run() {
  local log=$folder/logs/$1.log
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "$tool: failed: $*" >&2
    tail -n 40 "$log" >&2
    echo "$tool: the whole output is in $log" >&2
    exit 1
  fi
}

# own_apt ENTRY [CONFIGURATION...]: sets up apt in FOLDER/apt/ with Debian
# 12's three archives as entries of kind ENTRY ("deb-src", or "deb" with its
# options, such as "deb [arch=arm64]"), its own lists, cache and preferences,
# and the configuration lines given; then reads the archives' indexes.
# apt_options then holds the options that make apt-get and apt-cache use it.
own_apt() {
  local entry=$1 keyring=/usr/share/keyrings/debian-archive-keyring.gpg archive
  shift
  apt_dir=$folder/apt
  mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
           "$apt_dir/preferences.d"
  # The keyring goes into the entry's options, with those it has.
  if [[ $entry == *\]* ]]; then
    entry="${entry%]*} signed-by=$keyring]"
  else
    entry="$entry [signed-by=$keyring]"
  fi
  : >"$apt_dir/sources.list"
  for archive in "debian bookworm" "debian bookworm-updates" "debian-security bookworm-security"; do
    echo "$entry http://deb.debian.org/${archive% *} ${archive#* } main" >>"$apt_dir/sources.list"
  done
  {
    echo "Dir::State \"$apt_dir/state\";"
    echo "Dir::Cache \"$apt_dir/cache\";"
    echo "Dir::Etc::SourceList \"$apt_dir/sources.list\";"
    echo "Dir::Etc::SourceParts \"$apt_dir/sources.list.d\";"
    echo "Dir::Etc::Preferences \"$apt_dir/preferences\";"
    echo "Dir::Etc::PreferencesParts \"$apt_dir/preferences.d\";"
    printf '%s\n' "$@"
  } >"$apt_dir/apt.conf"
  apt_options=(-c "$apt_dir/apt.conf")
  run apt apt-get "${apt_options[@]}" update
}

# The versions of a source package that apt lists, newest first.
source_versions() {
  local v sorted=() i
  while read -r v; do
    for ((i = ${#sorted[@]}; i > 0; i--)); do
      dpkg --compare-versions "${sorted[i - 1]}" ge "$v" && break
      sorted[i]=${sorted[i - 1]}
    done
    sorted[i]=$v
  done < <(apt-cache "${apt_options[@]}" showsrc "$1" | awk -v p="$1" '/^Package: /{n=$2} /^Version: /&&n==p{print $2}' | sort -u)
  printf '%s\n' "${sorted[@]}"
}

# fetch_source PACKAGE: with own_apt "deb-src", unpacks the newest version of
# the source package that can be fetched, with Debian's patches applied,
# into src[PACKAGE], and adds "PACKAGE VERSION" to FOLDER/work/debian-sources.txt.
# If the newest cannot be fetched (a mirror that does not carry the security
# archive's sources), the next older one, with a line saying so.
declare -A src
fetch_source() {
  local package=$1 version listed=
  mkdir -p "$folder/sources/$package" "$folder/work"
  for version in $(source_versions "$package"); do
    if (cd "$folder/sources/$package" && apt-get "${apt_options[@]}" -q source "$package=$version") \
         >>"$folder/logs/fetch-$package.log" 2>&1; then
      if [[ -n $listed ]]; then
        echo "$tool: $package $listed could not be fetched (logs/fetch-$package.log); building $version"
      fi
      echo "$package $version" >>"$folder/work/debian-sources.txt"
      # The folder dpkg-source unpacks to: the upstream version, without epoch and Debian revision.
      version=${version#*:}
      src[$package]=$folder/sources/$package/$package-${version%-*}
      return
    fi
    listed=${listed:-$version}
  done
  echo "$tool: no version of $package could be fetched; see $folder/logs/fetch-$package.log" >&2
  exit 1
}

# source_version PACKAGE: the version of the source package that was fetched.
source_version() { awk -v p="$1" '$1 == p { print $2 }' "$folder/work/debian-sources.txt"; }

# picture_library_notices: the names, versions and licence texts of the four
# picture libraries fetched (zlib, libpng1.6, libjpeg-turbo, giflib), for a
# THIRD-PARTY-NOTICES.txt: first the table's lines, then, from
# picture_library_licences, each licence under a title of its own.
picture_library_versions() {
  printf '  %-22s %s\n' \
    "zlib" "Debian source package zlib $(source_version zlib)" \
    "libpng" "Debian source package libpng1.6 $(source_version libpng1.6)" \
    "libjpeg-turbo" "Debian source package libjpeg-turbo $(source_version libjpeg-turbo)" \
    "giflib" "Debian source package giflib $(source_version giflib)"
}
# notice_section TITLE FILE: a licence text under a title of its own.
notice_section() {
  printf '\n\n==== %s ====\n\n' "$1"
  cat "$2"
}
picture_library_licences() {
  notice_section "zlib: its licence, from README" <(sed -n '/^Copyright notice:/,$p' "${src[zlib]}/README")
  notice_section "libpng: LICENSE" "${src[libpng1.6]}/LICENSE"
  notice_section "libjpeg-turbo: LICENSE.md" "${src[libjpeg-turbo]}/LICENSE.md"
  notice_section "libjpeg-turbo: README.ijg, whose LEGAL ISSUES are the IJG licence" "${src[libjpeg-turbo]}/README.ijg"
  notice_section "giflib: COPYING" "${src[giflib]}/COPYING"
}
