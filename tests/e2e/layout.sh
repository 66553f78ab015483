# Where the screens put their buttons and fields: the centres, in points, as awk
# expressions over the client area's width w and height h in points. The same
# arithmetic as the screen layouts: a column from 0.1 h down, rows centred on their
# nominal width, buttons 200 (primary) or 160 wide with 8 points between items.
# Sourced by the end-to-end scripts after lib.sh.

# Welcome
COMENZAR='w / 2 - 100' ; DESINSTALAR='w / 2 + 118' ; COMENZAR_Y='0.45 * h + 264'
# Configure: the folder field and the folder button right of its 580 points, then the buttons
FOLDER_FIELD='w / 2 - 35' ; FOLDER_BUTTON='w / 2 + 293' ; CONF_ROW_Y='0.1 * h + 168'
ATRAS='w / 2 - 120' ; INSTALAR='w / 2 + 98' ; CONF_BUTTONS_Y='0.1 * h + 300'
# Completed
ESCRITORIO='w / 2 - 245' ; ABRIR_APP='w / 2 - 37' ; SALIR='w / 2 + 171' ; COMPLETED_Y='0.45 * h + 97'
# ConfirmUninstall
SI='w / 2 - 110' ; CANCELAR='w / 2 + 108' ; CONFIRM_Y='0.4 * h + 187'
# The single centred buttons: VOLVER on Error, SALIR on Cleaned
CENTRE='w / 2' ; VOLVER_Y='0.1 * h + 266' ; CLEANED_Y='0.1 * h + 307'

# at X Y: the screen pixel of a layout point (X and Y awk expressions over w and h),
# for the display scale SCALE and the caption height CAPTION above the client area
# of the maximized SCREEN_W x SCREEN_H window (all set by the caller).
at() {
  awk -v s="$SCALE" -v c="$CAPTION" -v W="$SCREEN_W" -v Hc="$((SCREEN_H - CAPTION))" "BEGIN {
    w = W / s; h = Hc / s; printf \"%d %d\", ($1) * s, c + ($2) * s }"
}

# at_y Y: the screen row of a layout height alone.
at_y() {
  local x y
  read -r x y <<<"$(at 0 "$1")"
  echo "$y"
}
