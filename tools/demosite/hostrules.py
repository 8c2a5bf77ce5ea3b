#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The one place that says how the browser engine reaches the demo site: the
QTWEBENGINE_CHROMIUM_FLAGS value that sends the community's host names to
127.0.0.1:PORT. Imported by the Python tools and tests, run by the scripts and the C++
tests:

    export QTWEBENGINE_CHROMIUM_FLAGS="$(tools/demosite/hostrules.py 8080)"

Further host names may follow the port (the default is the two community hosts);
--not-found HOST makes a host name that does not exist.
"""
import argparse
import sys

COMMUNITY_HOSTS = ("www.kelvore.example", "bbs.kelvore.example")


def host_rules(port, hosts=COMMUNITY_HOSTS, not_found=()):
    rules = [f"MAP {host} 127.0.0.1:{int(port)}" for host in hosts]
    rules += [f"MAP {host} ~NOTFOUND" for host in not_found]
    # Chromium needs the inner double quotes, or it reads only the first rule.
    return f'--host-resolver-rules="{", ".join(rules)}"'


def main(argv):
    parser = argparse.ArgumentParser(description="Prints the host rules for the demo site.")
    parser.add_argument("port", type=int)
    parser.add_argument("hosts", nargs="*", default=list(COMMUNITY_HOSTS))
    parser.add_argument("--not-found", action="append", default=[], metavar="HOST")
    args = parser.parse_args(argv)
    if not 0 < args.port < 65536:
        parser.error(f"not a port: {args.port}")
    print(host_rules(args.port, args.hosts, args.not_found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
