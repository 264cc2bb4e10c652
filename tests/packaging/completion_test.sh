#!/usr/bin/env bash
# Tab completion of tavero-cli in bash, as bash calls it: COMP_WORDS split as bash splits the
# line (an unquoted word keeps its backslashes, "--format=X" becomes "--format" "=" "X").
# Usage: completion_test.sh COMPLETION_FILE FOLDER_OF_TAVERO_CLI
set -u
# shellcheck source=/dev/null
source "$1"
PATH="$2:$PATH"
failed=0

# What completing the last word offers, one candidate a line, sorted.
offers() {
    COMP_WORDS=(tavero-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tavero_cli
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect "WHAT" "CANDIDATES (one a line)" WORD...
expect() {
    local what="$1" wanted="$2" got
    shift 2
    got="$(offers "$@")"
    if [[ "$got" != "$wanted" ]]; then
        printf 'FAIL %s\n  words: %s\n  wanted:\n%s\n  got:\n%s\n' "$what" "$*" "$wanted" "$got"
        failed=1
    fi
}

# The function is bound to the command.
[[ "$(complete -p tavero-cli)" == *"-F _tavero_cli"* ]] || { echo "FAIL not bound"; failed=1; }

expect "options by prefix" $'--video-bitrate\n--video-codec\n--video-size' --vid
expect "the list-formats option" '--list-formats' --li

# Formats, escaped for an unquoted word, as the user typed it in a quoted one; never the
# separators of the drop-down.
expect "format, unquoted" 'MP3\ -\ Mpeg\ Layer3\ Audio\ \(\*.mp3\)' -f MP3
expect "format, quoted" $'iPad (*.mp4)\niPhone (*.mp4)\niPod (*.mp4)' --format "'iP"
expect "format after =" 'iPod\ \(\*.mp4\)' --format = 'iPo'
count="$(offers -f '' | wc -l)"
[[ "$count" == "$(tavero-cli --list-formats | grep -vc -- -----)" && "$count" -gt 20 ]] ||
    { echo "FAIL every format once: $count"; failed=1; }
offers -f '' | grep -q -- --- && { echo "FAIL a separator is offered"; failed=1; }
# The modern formats only after --modern-formats, and their panels too.
expect "no modern format without the option" '' -f WebM
expect "modern formats with the option" $'WebM\ -\ AV1\ Video\ \(\*.webm\)\nWebM\ -\ VP9\ Video\ \(\*.webm\)' \
    --modern-formats -f WebM
expect "a modern format's panel" 'vp9' --modern-formats -f "'WebM - VP9 Video (*.webm)'" \
    --video-codec ''

# Panel entries of the chosen format (the first entry, AVI, without -f).
expect "frame rates of the DVD" $'Auto\nNTSC\nPAL' \
    -f 'DVD\ -\ DVD\ Mpeg2\ Format\ \(\*.mpg\)' --frame-rate ''
expect "audio codecs of AVI" "$(tavero-cli --show-panel |
    sed -n 's/.*"ComboAudioCodec": {"items": \[\(.*\)\], "index".*/\1/p' |
    sed 's/"//g; s/, /\n/g' | sort)" --audio-codec ''
expect "video sizes of the iPod by prefix, escaped" $'640\\ x\\ 480' \
    --format = 'iPod\ \(\*.mp4\)' --video-size 64
expect "aspect entries, quoted" $'16:9 (Wide Screen)' -f 1 --aspect '"16'
expect "volume positions" $'1\n10' --volume 1
expect "nothing for an unknown format's panel" '' -f 'No such' --video-codec ''

exit "$failed"
