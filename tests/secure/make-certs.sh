#!/bin/sh
# Makes the certificates of the TLS tests in DIR: a test authority and, signed by it, a server
# certificate for localhost (and 127.0.0.1), one for another name, an expired one and a client
# certificate (PEM and PKCS#12, password "p12-secret", friendly name "quill-client"); a second authority
# nobody trusts signs one more server certificate for localhost.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
[ -f done ] && exit 0
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }

authority() {  # NAME SUBJECT
  quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$1.key" -out "$1.pem" \
    -days 3650 -subj "$2" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
request() {  # NAME SUBJECT
  quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
}
sign() {  # NAME CA EXTENSIONS [DAYS]
  printf '%s\n' "$3" > "$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days "${4:-825}" -extfile "$1.ext"
}
server_ext='subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth'

authority ca "/O=Quillstream Tests/CN=Quill Test CA"
authority rogue "/O=Nobody/CN=Untrusted Test CA"
request good "/O=Quillstream Tests/CN=localhost"
sign good ca "$server_ext"
request other "/O=Quillstream Tests/CN=other.test"
sign other ca 'subjectAltName=DNS:other.test
extendedKeyUsage=serverAuth'
request untrusted "/O=Nobody/CN=localhost"
sign untrusted rogue "$server_ext"

# Expired: the authority signs with dates in the past (openssl ca sets them freely).
request expired "/O=Quillstream Tests/CN=localhost"
mkdir -p ca-db && : > ca-db/index.txt && echo 1000 > ca-db/serial
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
default_md = sha256
policy = anything
copy_extensions = none
[ anything ]
commonName = supplied
organizationName = optional
[ server ]
subjectAltName = DNS:localhost,IP:127.0.0.1
extendedKeyUsage = serverAuth
CNF
quiet openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20210101000000Z -extensions server -notext

request client "/O=Quillstream Tests/CN=quill-client"
sign client ca 'extendedKeyUsage=clientAuth'
quiet openssl pkcs12 -export -in client.pem -inkey client.key -certfile ca.pem -name quill-client \
  -passout pass:p12-secret -out client.p12
cat client.pem client.key > client-bundle.pem
touch done
