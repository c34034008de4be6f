#!/usr/bin/env bash
# Makes the TLS files of the test command's TLS server in DIR:
#   ca.pem, ca-key.pem                 a certificate authority
#   server-cert.pem, server-key.pem    the server's, signed by it, for
#                                      IP 127.0.0.1 and DNS localhost
#   other-ca.pem                       a second authority that signed nothing,
#                                      for a client that must refuse the server
# EC P-256 keys (made in no time), valid for two days: long enough for any
# test run, useless after it.
# Usage: scripts/test-certs.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
mkdir -p "$dir"
cd "$dir"
days=2
umask 077

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
ca() {
  key "$1-key.pem"
  openssl req -x509 -new -key "$1-key.pem" -sha256 -days "$days" -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -out "$1.pem"
}

ca ca "KIV SQL Test CA"
ca other-ca "KIV SQL Test other CA"
rm other-ca-key.pem

key server-key.pem
openssl req -new -key server-key.pem -subj "/CN=localhost" -out server.csr
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -sha256 -days "$days" \
  -extfile <(printf '%s\n' 'subjectAltName=IP:127.0.0.1,DNS:localhost' \
    'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature,keyEncipherment' \
    'extendedKeyUsage=serverAuth') \
  -out server-cert.pem 2>/dev/null
rm server.csr ca.srl
# The certificates are public; the server reads its key as the user it runs as.
chmod 644 ca.pem other-ca.pem server-cert.pem
openssl verify -CAfile ca.pem server-cert.pem >/dev/null
