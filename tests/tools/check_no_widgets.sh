#!/bin/sh
# Fails when one of the given programs loads the Qt widget library: the command-line tools
# run without it.
status=0
for program in "$@"; do
    libraries=$(ldd "$program") || { echo "cannot list the libraries of $program"; exit 1; }
    if echo "$libraries" | grep -q 'libQt6Widgets'; then
        echo "$program loads libQt6Widgets"
        status=1
    fi
done
exit $status
