#!/usr/bin/env bash
# kavro-console.exe under Wine's 64-bit loader, on the test's own X server, against
# kavro-sim through the prefix's COM3 (the console's default port): the first run in an
# empty folder, the window read from outside (a table of spot checks), then an operator's
# session typed and clicked with xdotool: open the port, a beep, the general
# configuration, a timed message, reading on, a card at reader 1 (its digits on the
# labels and on the X clipboard through Wine's, the automatic reply at the terminal),
# and "&Salir" saving the pages; then, started on a port the prefix lacks, the one modal
# error box, closed with Enter.
#
#   console_wine.sh CONSOLE.EXE KAVRO2K.DLL PREFIX KAVRO-SIM WINDOW_TEST
set -euo pipefail
console=$1 dll=$2 prepared=$3 sim=$4 window_test=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../smoke/window_test.sh
source "$window_test"
# shellcheck source=wine_console.sh
source "$here/wine_console.sh"
wine_test_begin "$prepared"

# The program as a user has it: the console and its DLL in one folder; it is started in
# another, empty one, its working folder.
mkdir "$work/program" "$work/run"
cp "$console" "$dll" "$work/program/"

# The simulator publishes COM3 in the test's port folder; the prefix's COM3 is that link.
mkfifo "$work/sim.in"
"$sim" --port 3 --terminals 1 <"$work/sim.in" >"$work/sim.log" 2>&1 &
pids+=($!)
exec {sim_in}>"$work/sim.in"
progress_files=("$work/sim.log")
sim_said() { grep -qxF -- "$1" "$work/sim.log"; }
sim_has() { grep -q -- "$1" "$work/sim.log"; }
stalled_after 30 sim_has '^serving COM3'
wine_port 3 "$work/ports/COM3"

cd "$work/run"
wine_run "$work/program/kavro-console.exe"
progress_pids=("$wine_pid")
window=$(wine_window "$wine_pid") || { cat "$work/wine.log"; exit 1; }
console_pid=$wine_pid
# Once it is up, an idle console still uses the processor now and then: from here on only
# the simulator's and Wine's output count as progress.
progress_pids=()

# --- The first run: "sistema.ini" with every default, in the platform's own format.
first_run=$'[INICIO]\r\nKavro=1\r\nbyte0=1\r\nbyte4=2\r\nbyte6=1\r\nbyte14=6\r\n'
first_run+=$'[PUERTOS]\r\nPuerto=3\r\nVelocidad=9600\r\n'
first_run+=$'[MSG]\r\npadrao1=\r\npadrao2=Pasar la Tarjeta\r\nPadraoTempo=255\r\n'
first_run+=$'temp1=     Acceso     \r\ntemp2=   Denegado     \r\nTempTempo=2\r\nfechahora=S\r\n'
first_run+=$'[ENTRADAS]\r\nebyte0=5\r\nebyte1=1\r\nebyte2=7\r\nebyte3=6\r\nebyte4=17\r\n'
# Wine's WritePrivateProfileStringA drops the blanks around a value ("     Acceso     "), which
# Windows writes as given; reads trim them on both, so the values are compared as read.
as_read() { sed -E 's/=[ ]+/=/; s/[ ]+\r$/\r/' | od -c; }
check "the first run writes sistema.ini with every default" "$(printf %s "$first_run" | as_read)" \
  "$(as_read <sistema.ini 2>/dev/null || echo missing)"

# --- The window from outside. Points are in the client area, as the layout gives them.
# Wine leaves a titled window's frame to the window manager, and there is none here: the X
# window is the client area, placed where Windows puts it inside the frame at 243,119 (with
# no side border under Wine without a window manager).
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y
frame_left=$((X - 243)) frame_top=$((Y - 119))
shot() { import -window root "$work/screen.png"; }
pixel() {  # x y (client) -> the colour there, as #RRGGBB
  convert "$work/screen.png" -crop "1x1+$((wx + $1))+$((wy + $2))" -depth 8 -format '#%[hex:p{0,0}]' info: |
    cut -c1-7
}
# Text in a colour: many pixels within FUZZ of it (default 45 %: the scalable faces are
# anti-aliased, and a button's short black text or a bold caption is mostly shades).
text_in() { # x y w h colour [fuzz]
  local n
  n=$(convert "$work/screen.png" -crop "$3x$4+$((wx + $1))+$((wy + $2))" -depth 8 +repage \
    -fuzz "${6:-45%}" -fill white +opaque "$5" -fill black -opaque "$5" \
    -format '%[fx:int(w*h*(1-mean))]' info:)
  [ "$n" -ge 8 ] && echo yes || echo no
}
shot
face=$(pixel 4 392) # between the buttons and the status panel
check "the window's caption" "Telvar, S.L.  Ejemplo de Aplicación Online (Usando DLL de 32bits)" \
  "$(xdotool getwindowname "$window")"
# Spot checks of the window: what                         expected     actual
checks=(
  "the client area 572 x 481"                             572x481      "${WIDTH}x$HEIGHT"
  "the frame at 243,119: a caption above"               yes \
  "$([ "$frame_left" -ge 0 ] && [ "$frame_left" -le 8 ] && [ "$frame_top" -gt "$frame_left" ] &&
    [ "$frame_top" -le 40 ] && echo yes || echo no)"
  "background in the button face, bottom right corner"    "$face"      "$(pixel 565 476)"
  "status panel caption in blue (\"   Estado:\")"         yes          "$(text_in 8 398 56 35 '#0000FF')"
  "received panel caption in blue (\"   Dato Recibido:\")" yes         "$(text_in 10 438 100 35 '#0000FF')"
  "status line empty at start"                            no           "$(text_in 72 409 457 13 '#000000')"
  "received digits empty at start"                        no           "$(text_in 122 449 281 13 '#000000')"
  "received source empty at start"                        no           "$(text_in 450 449 105 13 '#000000')"
  "a button's text at \"Configurar Puerto\" (8,363)"      yes          "$(text_in 10 366 101 19 '#000000' 45%)"
  "a button's text at \"&Salir\" (480,362)"               yes          "$(text_in 482 365 77 19 '#000000' 45%)"
  "\"&Cerrar pto. Serie\" disabled (no black text)"       no           "$(text_in 258 365 101 19 '#000000' 45%)"
  "the tabs' captions at the notebook's top (8,8)"        yes          "$(text_in 8 8 553 32 '#000000')"
  "the first page's group box caption at (20,49)"         yes          "$(text_in 20 43 300 20 '#000000')"
)
for ((i = 0; i < ${#checks[@]}; i += 3)); do check "${checks[i]}" "${checks[i + 1]}" "${checks[i + 2]}"; done

# Real input: the pointer clicks at the layout's points, keys go to the focused window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
key() {
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key "$@"
}
status_colour_is() {  # red|black: the status line's text is in that colour only
  shot
  local red black
  red=$(text_in 72 409 457 13 '#FF0000')
  black=$(text_in 72 409 457 13 '#000000')
  case $1 in
    red) [ "$red" = yes ] && [ "$black" = no ] ;;
    black) [ "$black" = yes ] && [ "$red" = no ] ;;
  esac
}
page_x=9 page_y=41 # the pages' origin: the notebook at 8,8, two rows of tabs, a border

# --- "&Otros" before the port is open: the library's answer 1, in red.
key alt+o
key alt+8
eventually "a beep on a closed port reports in red" 20 status_colour_is red

# --- "&Inicializar pto. Serie", clicked at its place (128,362 113x25).
click $((128 + 56)) $((362 + 12))
eventually "the click on \"&Inicializar pto. Serie\" reports in black" 30 status_colour_is black
echo state >&"$sim_in"
eventually "the simulator's line is open" 20 sim_has '^line open COM3'
shot
check "\"&Cerrar pto. Serie\" enabled once the port is open" yes "$(text_in 258 365 101 19 '#000000' 45%)"

# --- A beep (Alt+8 on the page "&Otros", still shown).
key alt+8
eventually "Alt+8: the terminal beeps" 20 sim_said "T1 beep"
eventually "\"Bip Corto:  Envio OK!\" in black" 20 status_colour_is black

# --- The general configuration: the first page by its tab's accelerator... "&Configuración"
# shares Alt+C with "&Cerrar pto. Serie", so its tab is clicked: once "&Otros" is shown, the
# first row of tabs is the upper one, its first tab at the notebook's top left.
click $((8 + 40)) $((8 + 8))
click $((page_x + 196 + 84)) $((page_y + 289 + 12))
eventually "\"&Enviar Configuración General\" sends command 100" 20 \
  sim_said "T1 config mode=1 time=2 reader=1 digits=6"

# --- A timed message: page "&Mensajes", "Envia Mensaje &Temporizado".
key alt+m
key alt+t
eventually "Alt+T sends the timed message" 20 \
  sim_said 'T1 message "     Acceso     " "   Denegado     " 2s'

# --- Reading on, and a card at reader 1.
key alt+a
echo "card 1 reader1 12345678" >&"$sim_in"
stalled_after 30 sim_said "T1 inputs 5 1 7 6 17" || true
reply=$(sed -n '/^T1 event sent/,$p' "$work/sim.log" | grep -E '^T1 (beep|relay1|message|inputs)' || true)
check "the automatic reply reaches the terminal" \
  "$(printf '%s\n' "T1 beep" "T1 relay1 2s" 'T1 message "     Acceso     " "   Denegado     " 2s' \
    "T1 inputs 5 1 7 6 17")" "$reply"
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_has() { [ "$(clipboard)" = "$1" ]; }
stalled_after 20 clipboard_has 12345678 || true
check "the card's digits on the X clipboard" 12345678 "$(clipboard || true)"
shot
check "the card's digits on the label" yes "$(text_in 122 449 281 13 '#000000')"
check "the card's source on the label" yes "$(text_in 450 449 105 13 '#000000')"
key alt+d

# --- "&Salir" saves the pages: a standard message typed into its field first.
key alt+m
click $((page_x + 14 + 60 + 60)) $((page_y + 16 + 55 + 10))
xdotool type --delay 30 "Hola"
key alt+s
gone() { ! kill -0 "$console_pid" 2>/dev/null; }
eventually "\"&Salir\" closes the console" 30 gone
check "\"&Salir\" saved the typed message" "padrao1=Hola" "$(grep -a '^padrao1=' sistema.ini | tr -d '\r')"

# --- The one modal error box: a port the prefix does not have (COM9) fails to open.
sed -i 's/^Puerto=3\r$/Puerto=9\r/' sistema.ini
wine_run "$work/program/kavro-console.exe"
console_pid=$wine_pid
progress_pids=("$wine_pid")
window=$(wine_window "$wine_pid") || { cat "$work/wine.log"; exit 1; }
progress_pids=()
error_box() { xdotool search --all --onlyvisible --pid "$console_pid" --name '^Error$' 2>/dev/null | head -n 1; }
has_error_box() { [ -n "$(error_box)" ]; }
click $((128 + 56)) $((362 + 12))
eventually "a port that fails to open shows the box \"Error\"" 30 has_error_box
box=$(error_box)
if [ -n "$box" ]; then
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  xdotool key Return
fi
no_error_box() { ! has_error_box; }
eventually "Enter closes the box" 20 no_error_box
eventually "then the status line is red" 20 status_colour_is red
key alt+s
eventually "\"&Salir\" closes the console again" 30 gone

if [ -n "${KAVRO_SCREENSHOT:-}" ]; then cp "$work/screen.png" "$KAVRO_SCREENSHOT"; fi
if [ "$failures" != 0 ]; then
  echo "--- simulator:"
  cat "$work/sim.log"
  echo "--- Wine:"
  tail -n 40 "$work/wine.log"
  cp "$work/screen.png" "${TMPDIR:-/tmp}/kavro-console-wine-failed.png" 2>/dev/null &&
    echo "last screen: ${TMPDIR:-/tmp}/kavro-console-wine-failed.png"
fi
echo "== $failures failed"
[ "$failures" = 0 ]
