#!/bin/sh
# Prints the QTWEBENGINE_CHROMIUM_FLAGS value that sends the community host
# names to the demo site on 127.0.0.1:PORT, e.g.
#   export QTWEBENGINE_CHROMIUM_FLAGS="$(tools/demosite/hostrules.sh 8080)"
# Further host names may follow the port; the default is the two demo hosts.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 PORT [HOST...]" >&2
    exit 2
fi
port=$1
shift
case $port in
    ''|*[!0-9]*) echo "$0: not a port: $port" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || set -- www.kelvore.example bbs.kelvore.example
rules=
for host in "$@"; do
    rules="${rules:+$rules, }MAP $host 127.0.0.1:$port"
done
# Chromium needs the inner double quotes, or it reads only the first rule.
printf '%s\n' "--host-resolver-rules=\"$rules\""
