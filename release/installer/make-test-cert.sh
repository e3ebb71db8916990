#!/usr/bin/env bash
# Makes the test code-signing certificate (self-signed, RSA 3072, SHA-256, code-signing usage)
# in DIR unless one is there: test-cert.pem, test-key.pem, and test-cert.cer (DER) for
# Windows' certificate stores. Windows loads a driver signed with it only in test-signing mode.
#   make-test-cert.sh DIR
set -euo pipefail
dir="$1"
mkdir -p "$dir"
[ -f "$dir/test-cert.pem" ] && [ -f "$dir/test-key.pem" ] && [ -f "$dir/test-cert.cer" ] && exit 0
openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 -nodes \
  -keyout "$dir/test-key.pem" -out "$dir/test-cert.pem" \
  -subj "/CN=Memvault Test Signing/O=Morvane" \
  -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" \
  -addext "basicConstraints=critical,CA:FALSE" 2>/dev/null
openssl x509 -in "$dir/test-cert.pem" -outform DER -out "$dir/test-cert.cer"
chmod 600 "$dir/test-key.pem"
