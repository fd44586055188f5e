#!/usr/bin/env bash
# fresh-debian-check.sh - maintainer tool, not run by CI: tries the README's two Quick start commands
# as root on a fresh minimal Debian root (debootstrap --variant=minbase, this machine's release), in
# a chroot, and reports the tail of each one's output, its exit status and its time.
#
# usage: bash tools/fresh-debian-check.sh [REPO] [WORKDIR]     (as root; needs debootstrap and git)
#        bash tools/fresh-debian-check.sh --sources             (prints the mirror, the release and the
#                                                                root's sources it would take, and ends)
#   REPO     what to clone into the root (default: this checkout); its committed HEAD is what is tried
#   WORKDIR  folder for the root and the logs (default: a new folder under /var/tmp); the root is
#            deleted at the end unless KEEP_ROOT=1, the logs stay in WORKDIR
# The commands are read from the README's "## Quick start" section (its indented lines), so the
# README itself is what is checked. Besides the project's own commands this does only what every
# machine of this workplace needs: its CA certificates from /usr/local/share/ca-certificates are
# installed in the root and npm is pointed at the bundle (NODE_EXTRA_CA_CERTS).
# CMAKE_BUILD_PARALLEL_LEVEL (default 8) is passed on as the commands' job count.
#
# The Debian mirror and release come from this machine's own apt sources (sources.list,
# sources.list.d/*.list and *.sources, as apt itself reads them: apt-get indextargets), so that a
# machine behind a local mirror or a proxy uses that one; the root's sources are this machine's
# entries of that release, its -updates and its -security. To choose others:
#   LOG2TREE_DEBIAN_MIRROR  the mirror to debootstrap from (the root's sources: the release and its
#                           -updates there, and this machine's -security entry, if it has one)
#   LOG2TREE_DEBIAN_SUITE   the release (default: this machine's own, else the first its sources name)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
show_sources=0
if [ "${1:-}" = --sources ]; then
  show_sources=1
  shift
fi
repo=${1:-$here}

# "URI RELEASE" of each entry (type deb, component main) in this machine's sources, in their order.
machine_sources() {
  apt-get indextargets --no-release-info --format '$(TARGET_OF)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)' 2>/dev/null |
    awk -F'|' '$1 == "deb" && $4 == "main" && !seen[$2 $3]++ { sub(/\/$/, "", $2); print $2 " " $3 }'
}
mapfile -t sources < <(machine_sources)
codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
suite=${LOG2TREE_DEBIAN_SUITE:-}
if [ -z "$suite" ]; then
  # The release itself (not its -updates or -security): this machine's own, else the first named.
  suite=$(printf '%s\n' "${sources[@]}" | awk -v c="$codename" '$2 == c { print $2; exit }')
  [ -n "$suite" ] || suite=$(printf '%s\n' "${sources[@]}" | awk '$2 !~ /-/ { print $2; exit }')
fi
archive=$(printf '%s\n' "${sources[@]}" | awk '$2 !~ /-/ { print $1; exit }')
mirror=${LOG2TREE_DEBIAN_MIRROR:-$(printf '%s\n' "${sources[@]}" | awk -v s="$suite" '$2 == s { print $1; exit }')}
mirror=${mirror:-$archive} # a release that this machine's sources do not name: from its archive
[ -n "$suite" ] && [ -n "$mirror" ] || {
  echo "no Debian mirror and release in this machine's apt sources: set LOG2TREE_DEBIAN_MIRROR and LOG2TREE_DEBIAN_SUITE" >&2
  exit 1
}
# The root's sources: the release and its -updates from the mirror, -security as this machine has it.
root_sources="deb $mirror $suite main"$'\n'
updates=$(printf '%s\n' "${sources[@]}" | awk -v s="$suite-updates" '$2 == s { print $1; exit }')
if [ -n "$updates" ] || [ -n "${LOG2TREE_DEBIAN_MIRROR:-}" ]; then
  root_sources+="deb ${LOG2TREE_DEBIAN_MIRROR:-$updates} $suite-updates main"$'\n'
fi
security=$(printf '%s\n' "${sources[@]}" | awk -v s="$suite-security" '$2 == s { print $1; exit }')
[ -z "$security" ] || root_sources+="deb $security $suite-security main"$'\n'
if [ "$show_sources" = 1 ]; then
  echo "mirror $mirror, release $suite; the root's sources:"
  printf '%s' "$root_sources"
  exit 0
fi

work=${2:-$(mktemp -d /var/tmp/log2tree-fresh-XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 1; }
[ ! -e "$root" ] || { echo "$root exists already" >&2; exit 1; }

mapfile -t commands < <(awk '/^## Quick start/ { on = 1; next } /^## / { on = 0 } on && /^    [^ ]/ { sub(/^    /, ""); print }' "$here/README.md")
[ ${#commands[@]} -eq 2 ] || { echo "the README's Quick start has ${#commands[@]} commands, not 2" >&2; exit 1; }

cleanup() {
  # Whatever still runs inside the root (e.g. a wineserver), then the mounts, deepest first.
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null || true
  done
  for m in $(awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$m" || true
  done
  if [ "${KEEP_ROOT:-0}" != 1 ] && [ -d "$root" ] && ! awk -v r="$root" 'index($2, r) == 1 { f = 1 } END { exit !f }' /proc/mounts; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

t0=$SECONDS
echo "== debootstrap --variant=minbase $suite $root $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
# The sources of an installed Debian: updates and security beside the release.
printf '%s' "$root_sources" >"$root/etc/apt/sources.list"
sed 's/^/   | /' "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
echo "   $((SECONDS - t0)) s"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt CMAKE_BUILD_PARALLEL_LEVEL="$jobs" /bin/bash -c "$1"
}

echo "== this machine's CA certificates"
in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ca-certificates' \
  >"$work/ca.log" 2>&1 || { tail -20 "$work/ca.log"; exit 1; }
cp /usr/local/share/ca-certificates/* "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
in_root 'update-ca-certificates' >>"$work/ca.log" 2>&1

echo "== git clone $repo"
git clone -q "$repo" "$root/root/log2tree"
echo "   HEAD $(git -C "$root/root/log2tree" log -1 --format='%h %s')"

overall=0
for i in 0 1; do
  cmd=${commands[$i]}
  log=$work/quick-start-$((i + 1)).log
  echo "== Quick start command $((i + 1)): $cmd"
  t=$SECONDS
  status=0
  in_root "cd /root/log2tree && $cmd" </dev/null >"$log" 2>&1 || status=$?
  echo "   exit status $status after $((SECONDS - t)) s; the last lines ($log):"
  tail -n 12 "$log" | sed 's/^/   | /'
  [ "$status" -eq 0 ] || overall=1
done
echo "== in the root: node $(in_root 'node --version' 2>/dev/null || echo none), npm $(in_root 'npm --version' 2>/dev/null || echo none)"
echo "== $([ $overall -eq 0 ] && echo both commands passed || echo FAILED) on a fresh Debian $suite root in $((SECONDS - t0)) s"
exit $overall
