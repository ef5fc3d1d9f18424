# The audio libraries' reports never reach the terminal: neither ALSA's
# complaints when there is no sound card nor SDL's warning about its disk
# driver.
. "$(dirname "$0")/lib.sh"

for driver in alsa disk; do
    startEditor 80 25 SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=/dev/null
    waitForStart || continue
    keys q J
    expectEqual "$driver: status" "$(waitForExit)" 0
    grep -aq "ALSA\|CRITICAL\|SDL" "$work/output.raw" && fail "$driver: audio messages on the terminal"
    stopServer
done
finish
