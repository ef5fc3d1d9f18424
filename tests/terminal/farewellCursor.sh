# After the farewell the cursor stands at the start of the line below the
# last text, so that the shell's prompt overwrites nothing: on terminals
# with an alternate screen and on those without (vt100).
. "$(dirname "$0")/lib.sh"

for term in vt100 tmux-256color; do
    startEditor 80 25 TERM=$term
    waitFor "Adress" || continue
    keys q J
    expectEqual "$term: status" "$(waitForExit)" 0
    waitFor "Das war's, Freunde..."
    lastText=$(screenText | grep -n '[^ ]' | tail -1 | cut -d: -f1)
    case "$(screenText | sed -n "${lastText}p")" in
    *"Das war's, Freunde..."*) ;;
    *) fail "$term: the farewell is not the last text" ;;
    esac
    expectEqual "$term: cursor" "$(cursorAt)" "0 $lastText"
    checkRestored "$term"
    stopServer
done
finish
