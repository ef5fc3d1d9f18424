# The monochrome text mode: with NO_COLOR set and not empty, or on a terminal
# without colours. Normal colours show as reverse video, the menu letters
# (white on black) as bold, and no colour is sent at all. An empty NO_COLOR
# keeps the colours.
. "$(dirname "$0")/lib.sh"

e=$(printf '\033')
while read -r term noColour mono; do
    [ "$noColour" = - ] && noColour=""
    startEditor 80 25 TERM="$term" NO_COLOR="$noColour"
    waitForStart || continue
    colours=$(screenColours)
    if [ "$mono" = yes ]; then
        case "$(echo "$colours" | sed -n 1p)" in "${e}[7m╔"*) ;; *) fail "$term '$noColour': banner not reversed" ;; esac
        echo "$colours" | sed -n 21p | grep -qF "${e}[0;1m${e}[39m${e}[49mQ${e}[0;7m" ||
            fail "$term '$noColour': menu letter not bold"
        echo "$colours" | grep -q "${e}\[[349][0-7]m\|${e}\[10[0-7]m" &&
            fail "$term '$noColour': colours sent"
    else
        case "$(echo "$colours" | sed -n 1p)" in "${e}[97m${e}[41m╔"*) ;; *) fail "$term '$noColour': not in colour" ;; esac
    fi
    expectEqual "$term '$noColour': cursor" "$(cursorAt)" "7 9"
    stopServer
done <<TABLE
xterm-256color 1 yes
xterm-256color - no
xterm-mono - yes
TABLE
finish
