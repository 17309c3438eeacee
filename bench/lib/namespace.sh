# shellcheck shell=bash
# Sourced by bench/run and bench/soak: the private mount + network namespace in which the remote
# application's host resolves to the TLS fixture of tests/e2e/lib/fixture.mjs and a throw-away
# test CA is trusted (the arrangement of tests/e2e/run).

# The remote application's origin as the build in $1 (build-bench/) wrote it in.
bench_remote_origin() {
  sed -n 's/.*kRemoteOrigin = "\(.*\)";/\1/p' "$1/shell/generated/halvorine/build_config.hpp"
}

# Fills the directory $1 with the CA, a certificate for each of the hosts $2 (the remote
# application) and $3 (the foreign origin), the CA bundle and the hosts file that the namespace
# mounts over the system's, and an empty work/ for homes.
bench_make_fixture_dir() {
  local dir="$1" remote_host="$2" foreign_host="$3"
  mkcert() {
    local name="$1" host="$2"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout "$dir/$name.key" -subj "/CN=$host" -out "$dir/$name.csr" 2>/dev/null
    printf 'subjectAltName=DNS:%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
      "$host" >"$dir/$name.ext"
    openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
      -CAcreateserial -days 2 -sha256 -extfile "$dir/$name.ext" -out "$dir/$name.crt" 2>/dev/null
  }
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -sha256 \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" -subj "/CN=Halvorine bench test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  mkcert remote "$remote_host"
  mkcert foreign "$foreign_host"
  cat /etc/ssl/certs/ca-certificates.crt "$dir/ca.crt" >"$dir/ca-bundle.crt"
  { cat /etc/hosts; echo "127.0.0.1 $remote_host"; echo "127.0.0.1 $foreign_host"; } >"$dir/hosts"
  mkdir -p "$dir/work"
}

# The unshare flags, into the array ns_flags: with a pid namespace where the kernel allows one,
# so that whatever is still alive inside ends with the run.
# shellcheck disable=SC2034  # ns_flags is for the script that sources this
bench_namespace_flags() {
  ns_flags=(--mount --net)
  if unshare --mount --net --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    ns_flags=(--mount --net --pid --fork --kill-child --mount-proc)
  fi
}

# The first steps inside the namespace (as in tests/e2e/run): loopback up, the remote host
# pointed at the fixture, the test CA trusted. $HALVORINE_E2E_DIR is the fixture dir.
bench_enter_namespace() {
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo
  mount --bind "$HALVORINE_E2E_DIR/hosts" /etc/hosts
  mount --bind "$HALVORINE_E2E_DIR/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
}
