# Sourced by the scripts that run Windows programs under wine. Sets up a prefix of the project's own under
# build/, so that the user's wine setup is never touched, and waits for wine to finish with it on exit.
# A new prefix is set up in the background of the first program wine starts, and a reg.exe run meanwhile
# can lose its write; so a new prefix is set up to the end before anything runs in it.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$top/build/wine-prefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
# The registry is written out when the wine server ends; the scripts end only after that.
trap '"$wineserver" -w' EXIT
