#!/usr/bin/env bash
# Peak memory of every headless command on the largest inputs the readers take, and on inputs
# past their limits (which must be refused cheaply). Prints one line per input and command:
# the peak RSS in MiB from time(1), the exit status and the wall time. Every figure should stay
# far below 1 GiB.
#   bench/peak_memory.sh BUILD_DIR [BINARY]
# BINARY defaults to BUILD_DIR/src/app/orlithscripts; pass another build's to compare.
set -euo pipefail
build=${1:?usage: peak_memory.sh BUILD_DIR [BINARY]}
binary=${2:-$build/src/app/orlithscripts}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs, each at or just past a limit: a project holds at most 32 MiB once saved, and no
# paragraph more than 1,000,000 characters.
# `text` printed `n` times, each followed by `end`.
repeat() {
    awk -v n="$1" -v text="$2" -v end="$3" 'BEGIN { for (i = 0; i < n; i++) printf "%s%s", text, end }'
}
# 16 MiB of one-letter Fountain lines: 8 million paragraphs, far past what a project holds.
repeat 8388608 a '\n' >"$work/lines-16mb.fountain"
# 1 MB of them, 522,000 lines: a 40 MB project once imported.
repeat 522000 a '\n' >"$work/lines-1mb.fountain"
# A saved project just under the limit: 430,000 one-letter paragraphs.
{
    printf '{\n    "lines": [\n'
    repeat 429999 '        {\n            "element": "action",\n            "text": "a"\n        }' ',\n'
    printf '        {\n            "element": "action",\n            "text": "a"\n        }\n'
    printf '    ],\n    "titlePage": {\n        "author": "",\n        "contact": "",\n'
    printf '        "enabled": true,\n        "title": ""\n    },\n    "version": 1\n}\n'
} >"$work/paragraphs-at-limit.orlithscript"
# The same paragraphs as Final Draft.
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<FinalDraft DocumentType="Script">'
    printf '<Content>\n'
    repeat 430000 '<Paragraph Type="Action"><Text>a</Text></Paragraph>' '\n'
    printf '</Content></FinalDraft>\n'
} >"$work/paragraphs-at-limit.fdx"
# 33 paragraphs of nearly 1,000,000 characters each: as much text as a project holds, in the
# longest paragraphs there may be.
repeat 37036 'lorem ipsum dolor sit amet ' '' >"$work/paragraph"
for _ in $(seq 33); do cat "$work/paragraph" && printf '\n\n'; done >"$work/long-paragraphs.fountain"
# One paragraph of 8 million CJK characters, which Pango lays out (the fixed-pitch shortcut
# does not take them): refused as too long a paragraph.
repeat 1398101 '日本語の文 ' '' >"$work/cjk-paragraph.fountain"
# Eight paragraphs of 1,000,000 of them.
repeat 166666 '日本語の文 ' '' >"$work/paragraph"
for _ in $(seq 8); do cat "$work/paragraph" && printf '\n\n'; done >"$work/cjk-paragraphs.fountain"

for input in lines-1mb.fountain lines-16mb.fountain paragraphs-at-limit.orlithscript \
    paragraphs-at-limit.fdx long-paragraphs.fountain cjk-paragraph.fountain \
    cjk-paragraphs.fountain; do
    for command in stats export-pdf export-fountain export-fdx export-project; do
        case $command in
        stats) args=(--stats) ;;
        export-project) args=(--export-project "$work/out.orlithscript") ;;
        *) args=("--$command" "$work/out.${command#export-}") ;;
        esac
        /usr/bin/time -o "$work/time" -f '%M %e' "$binary" "${args[@]}" "$work/$input" \
            >/dev/null 2>"$work/err" && status=0 || status=$?
        # The last line: a failed command has a line about its status first.
        tail -n 1 "$work/time" | awk -v input="$input" -v command="--$command" -v status="$status" \
            '{ printf "%-34s %-16s %7.1f MiB  exit %d  %6.2f s\n", input, command, $1 / 1024,
                      status, $2 }'
    done
done
