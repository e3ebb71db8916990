#!/usr/bin/env bash
# Signs a Windows file in place with a SHA-256 Authenticode signature, and optionally copies the
# signed file. The certificate: a real one when MEMVAULT_SIGN_PFX names a PKCS#12 file
# (password in MEMVAULT_SIGN_PFX_PASSWORD, optional time-stamping server in
# MEMVAULT_SIGN_TIMESTAMP_URL); otherwise the test certificate in MEMVAULT_SIGN_DIR
# (test-cert.pem, test-key.pem), made by make-test-cert.sh.
#   sign.sh FILE [COPY]
set -euo pipefail
file="$1"
copy="${2:-}"
signed="$file.signing"
rm -f "$signed"
args=(sign -h sha256 -n "Memvault" -i "https://morvane.example/memvault")
if [ -n "${MEMVAULT_SIGN_PFX:-}" ]; then
  [ -f "$MEMVAULT_SIGN_PFX" ] || { echo "sign.sh: MEMVAULT_SIGN_PFX=$MEMVAULT_SIGN_PFX does not exist" >&2; exit 1; }
  args+=(-pkcs12 "$MEMVAULT_SIGN_PFX")
  if [ -n "${MEMVAULT_SIGN_PFX_PASSWORD:-}" ]; then
    # Through a file only this user can read: on the command line every user of the machine
    # could read the password in the process list.
    pass_file="$(mktemp)"
    chmod 600 "$pass_file"
    trap 'rm -f "$pass_file"' EXIT
    printf '%s' "$MEMVAULT_SIGN_PFX_PASSWORD" >"$pass_file"
    args+=(-readpass "$pass_file")
  fi
  [ -n "${MEMVAULT_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$MEMVAULT_SIGN_TIMESTAMP_URL")
else
  dir="${MEMVAULT_SIGN_DIR:?sign.sh: MEMVAULT_SIGN_DIR (the test certificate folder) is not set}"
  [ -f "$dir/test-cert.pem" ] && [ -f "$dir/test-key.pem" ] ||
    { echo "sign.sh: no test certificate in $dir (make-test-cert.sh makes one)" >&2; exit 1; }
  args+=(-certs "$dir/test-cert.pem" -key "$dir/test-key.pem")
fi
if ! out="$(osslsigncode "${args[@]}" -in "$file" -out "$signed" 2>&1)"; then
  rm -f "$signed"
  echo "sign.sh: signing $file failed: $out" >&2
  exit 1
fi
mv -f "$signed" "$file"
[ -z "$copy" ] || cp -f "$file" "$copy"
