#!/bin/sh
# A page's "installer": it only leaves a mark, so that a test can tell if it ever ran.
touch "$HOME/kelvore-script-ran"
