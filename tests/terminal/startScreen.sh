# The start screen in a colour terminal with 256 and with 8 colours: texts,
# code page 437 characters, DOS colours and the cursor on the first pixel.
. "$(dirname "$0")/lib.sh"

e=$(printf '\033')
# TERM  banner colours (DOS 15 on 4)  menu letter (15 on 0), then the word (15 on 4)
while IFS='|' read -r term banner menu; do
    startEditor 80 25 TERM="$term"
    waitForStart || continue
    expectEqual "$term: row 2" "$(row 2)" \
        "║           VIKORAN-RUFZEICHNER für 2764 Eproms  ZEKRO 22.01.1993             ║"
    case "$(row 1)" in "╔═════"*"═╗") ;; *) fail "$term: frame top: $(row 1)" ;; esac
    expectEqual "$term: row 9" "$(row 9 | sed 's/ *$//')" \
        "   Hex 0000000000000000000000000000000000000000000000000000000000000000"
    expectEqual "$term: row 10" "$(row 10 | sed 's/ *$//')" \
        "       . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."
    expectEqual "$term: row 19" "$(row 19 | sed 's/ *$//')" \
        "   Lo  000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
    expectEqual "$term: row 21" "$(row 21 | sed 's/ *$//')" \
        "   Quit  Schreiben  Lesen  Füllen  Automat  Gehezu      PgUp PgDn Home End"
    colours=$(screenColours)
    case "$(echo "$colours" | sed -n 1p)" in "$banner╔"*) ;; *) fail "$term: banner colours" ;; esac
    echo "$colours" | sed -n 21p | grep -qF "$menu" || fail "$term: menu letter colours"
    expectEqual "$term: cursor on the first pixel" "$(cursorAt)" "7 9"
    keys q J
    expectEqual "$term: status" "$(waitForExit)" 0
    stopServer
done <<TABLE
xterm-256color|${e}[97m${e}[41m|${e}[40mQ${e}[41muit
xterm|${e}[1m${e}[37m${e}[41m|${e}[40mQ${e}[41muit
TABLE
finish
