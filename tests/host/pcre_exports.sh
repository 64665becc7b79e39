#!/usr/bin/env bash
# The test program is linked with the PCRE export list: its export table must name every
# entry point and hook variable.
# Usage: pcre_exports.sh BUILD_DIR SOURCE_DIR
set -u
exe="$1/tests/test_toolbox.exe"
[ -f "$exe" ] || { echo "missing $exe"; exit 1; }
table=$(x86_64-w64-mingw32-objdump -p "$exe") || { echo "objdump failed"; exit 1; }
fail=0
for name in pcre_compile pcre_compile2 pcre_exec pcre_callout pcre_free pcre_malloc \
            pcre_stack_free pcre_stack_guard pcre_stack_malloc; do
    # Export lines of objdump -p end with the symbol name.
    if ! grep -Eq "^[[:space:]]*\[[[:space:]]*[0-9]+\].*[[:space:]]$name\$" <<<"$table"; then
        echo "not exported: $name"
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "all PCRE exports present"
exit $fail
