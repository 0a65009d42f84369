#!/bin/sh
# Makes the TLS test certificates in the directory $1: a CA and, signed by it,
# localhost (DNS:localhost, IP:127.0.0.1), other.test, *.example.test, an expired
# localhost, a revoked localhost with the CA's revocation list, two clients; and a
# self-signed localhost; rsalocalhost as localhost with an RSA key.  Other keys are P-256
# (quick to make), each NAME-key.pem mode 0600;
# NAME-both.pem holds certificate and key together.
set -e
cd "$1"
mkdir -p ca/newcerts
: > ca/index.txt
echo 1000 > ca/serial
echo 1000 > ca/crlnumber
cat > ca.cnf <<'EOF'
[ ca ]
default_ca = tca
[ tca ]
dir = ./ca
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
crlnumber = $dir/crlnumber
default_md = sha256
default_days = 30
default_crl_days = 30
policy = anything
copy_extensions = copy
unique_subject = no
[ anything ]
commonName = supplied
organizationName = optional
EOF
umask 077
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -keyout ca-key.pem -out ca.pem -days 30 -subj "/O=Tolvex Test/CN=Tolvex Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
mk() {
  name=$1 subj=$2 san=$3
  shift 3
  if [ -n "$san" ]; then
    openssl req -new $key -keyout "$name-key.pem" -out "$name.csr" -subj "$subj" -addext "subjectAltName=$san" 2>/dev/null
  else
    openssl req -new $key -keyout "$name-key.pem" -out "$name.csr" -subj "$subj" 2>/dev/null
  fi
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca-key.pem -in "$name.csr" -out "$name.pem" -notext "$@" 2>/dev/null
  cat "$name.pem" "$name-key.pem" > "$name-both.pem"
}
mk localhost "/CN=localhost" "DNS:localhost,IP:127.0.0.1"
# Peers that take only RSA keys get one of their own.
key="-newkey rsa:2048 -nodes"
mk rsalocalhost "/CN=localhost" "DNS:localhost,IP:127.0.0.1"
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
mk other "/CN=other.test" "DNS:other.test"
mk wild "/CN=*.example.test" "DNS:*.example.test"
mk expired "/CN=localhost" "DNS:localhost,IP:127.0.0.1" -startdate 20200101000000Z -enddate 20200201000000Z
mk revoked "/CN=localhost" "DNS:localhost,IP:127.0.0.1"
mk client "/CN=tvclient" ""
mk client2 "/CN=tvclient2" ""
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca-key.pem -revoke revoked.pem 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca-key.pem -gencrl -out crl.pem 2>/dev/null
openssl req -x509 $key -keyout self-key.pem -out self.pem -days 30 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
cat self.pem self-key.pem > self-both.pem
chmod 644 *.pem
chmod 600 *-key.pem *-both.pem
