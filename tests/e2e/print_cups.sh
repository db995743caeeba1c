#!/usr/bin/env bash
# Printing end to end with a real spooler. A private cupsd (its own configuration,
# spool, logs and socket under the scratch directory; no system service is touched)
# gets a PDF queue. ALICE prints a message from a view window of her client at
# DEMO-A, whose LPT1 the demo network captures to CORP's queue: the print is one job
# there, with the banner, the printout layout and one or no form feed as the capture
# says; `nw pserver --once` hands it to CUPS with lp and the PDF's text (pdftotext)
# holds it. With the port not captured and VLLPT a file, the file gets the same
# bytes. The .exe of nw under Wine and a native nw print through the port too.
# With VL_PRINT_OVER_TCP=1 (print_cups_tcp.sh) the servers run as nwserver and the
# workstations reach them over TCP: the jobs are made by the server through the
# queue requests, and GUEST is refused a job.
# Needs the Windows build, Wine with its prefix, and a display (./test has them).
. "$(dirname "$0")/driver/two_clients.bash"
N=$BIN W=$WIN
for tool in cupsd lpadmin lp lpstat pdftotext gs; do
    command -v "$tool" >/dev/null || { echo "no $tool: ./test installs cups, printer-driver-cups-pdf and poppler-utils"; exit 1; }
done
# Command numbers (src/resources/commands.h) and buttons.
VIEW_CMD_PRINT=11
IDOK=1

CUPSD_PID=
stop_all() {
    [ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null && wait "$CUPSD_PID" 2>/dev/null
    [ -n "${VL_PRINT_OVER_TCP:-}" ] && "$N/nw" server stop >/dev/null 2>&1
    finish
}
trap stop_all EXIT
trap 'exit 1' INT TERM

# ---- the private CUPS ---------------------------------------------------------
# Its filters run as an unprivileged user, who must reach the queue's files.
C="$WORK/cups"
mkdir -p "$C/etc/ppd" "$C/spool/tmp" "$C/cache" "$C/state" "$C/log" "$C/out"
chmod 755 "$WORK" "$C" "$C"/*
chmod 1777 "$C/spool/tmp" "$C/out"
SOCK="$C/cups.sock"
if [ "$(id -u)" -eq 0 ]; then cups_user=lp; cups_group=lp; else cups_user=$(id -un); cups_group=$(id -gn); fi
cat >"$C/etc/cups-files.conf" <<EOF
ServerRoot $C/etc
RequestRoot $C/spool
TempDir $C/spool/tmp
CacheDir $C/cache
StateDir $C/state
AccessLog $C/log/access_log
ErrorLog $C/log/error_log
PageLog $C/log/page_log
FileDevice Yes
User $cups_user
Group $cups_group
EOF
cat >"$C/etc/cupsd.conf" <<EOF
Listen $SOCK
LogLevel debug
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOF
# The PDF printer: plain text becomes PDF set in Courier (gslp of Ghostscript, which
# printer-driver-cups-pdf brings), a form feed starting a page; the PDF is written
# to a file of the scratch directory. (Text set by texttopdf does not read back.)
cat >"$C/texttopdf" <<'EOF'
#!/bin/sh
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cat ${6:+"$6"} >"$dir/in" || exit 1
gs -q -dSAFER --permit-file-read="$dir/" -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$dir/out.pdf" \
    -- gslp.ps -B -FCourier10 "$dir/in" >&2 && cat "$dir/out.pdf"
EOF
chmod 755 "$C/texttopdf"
cat >"$C/pdf.ppd" <<EOF
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VLPDF.PPD"
*Manufacturer: "Velantrix"
*Product: "(PDF file)"
*ModelName: "PDF file"
*ShortNickName: "PDF file"
*NickName: "PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter2: "text/plain application/pdf 0 $C/texttopdf"
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
EOF
cupsd -f -c "$C/etc/cupsd.conf" -s "$C/etc/cups-files.conf" >"$C/log/cupsd.out" 2>&1 &
CUPSD_PID=$!
for _ in $(seq 1 100); do
    lpstat -h "$SOCK" -r 2>/dev/null | grep -q "is running" && break
    kill -0 "$CUPSD_PID" 2>/dev/null || break
    sleep 0.1
done
lpstat -h "$SOCK" -r 2>/dev/null | grep -q "is running" || { echo "cupsd did not start:"; cat "$C/log/cupsd.out" "$C/log/error_log" 2>/dev/null | tail -20; exit 1; }
lpadmin -h "$SOCK" -p PDF -E -v "file://$C/out/print.pdf" -P "$C/pdf.ppd" 2>/dev/null || { echo "lpadmin failed"; exit 1; }

# Waits (bounded) until CUPS has finished $1 jobs, then gives the PDF's text: dashes
# as printed (pdftotext reads Courier's hyphen as a minus sign), runs of blanks as one
# (its layout spaces words by their place on the page), no blanks at the ends.
pdf_text() {
    local done=0
    for _ in $(seq 1 300); do
        done=$(lpstat -h "$SOCK" -W completed -o PDF 2>/dev/null | wc -l)
        [ "$done" -ge "$1" ] && break
        sleep 0.1
    done
    [ "$done" -ge "$1" ] || { echo "CUPS finished $done of $1 jobs" >&2; tail -20 "$C/log/error_log" >&2; return 1; }
    pdftotext -layout "$C/out/print.pdf" - | sed 's/\xe2\x88\x92/-/g' | squeeze
}
squeeze() { sed 's/  */ /g; s/^ //; s/ $//'; }

# ---- the network ---------------------------------------------------------------
if [ -n "${VL_PRINT_OVER_TCP:-}" ]; then
    # The server's own account on the server's host runs the daemon and the print
    # server; the workstations log in to it and capture anew in their own state.
    "$N/nw" server start >"$WORK/server" 2>&1 || { echo "nw server start failed:"; cat "$WORK/server"; exit 1; }
    cp "$NWROOT/nwserver/ports" "$NWROOT/nwserver.conf"
    export NWTRANSPORT=tcp XDG_STATE_HOME="$WORK/state"
    for login in DEMO-A:ALICE DEMO-B:BOB; do
        NWSTATION=${login%%:*} "$N/nw" login "CORP/${login#*:}" --password-stdin <<<"e2e-secret" >/dev/null &&
            NWSTATION=${login%%:*} "$N/nw" capture LPT1 --queue CORP/PRINTQ_0 >/dev/null ||
            { echo "${login#*:} cannot log in and capture at ${login%%:*} over TCP"; exit 1; }
    done
    NWSTATION=DEMO-G "$N/nw" login CORP/GUEST --no-password >/dev/null &&
        NWSTATION=DEMO-G "$N/nw" capture LPT1 --queue CORP/PRINTQ_0 >/dev/null || { echo "GUEST cannot capture"; exit 1; }
    printf 'from GUEST\r\n' | NWSTATION=DEMO-G "$N/nw" print 2>/dev/null && fail "GUEST queued a job"
fi
QDIR=$(ls -d "$NWROOT"/servers/CORP/SYS/SYSTEM/*.QDR)
NWSTATION=DEMO-A "$N/nw" capture | grep -q "^LPT1: captured to CORP/PRINTQ_0, form feed" || fail "DEMO-A's LPT1 is not captured to CORP's queue"

dashes=$(printf '%76s' '' | tr ' ' -)
printout() {  # user, full name, subject: a printout as the client writes it to the port
    printf 'Message Printout requested by %s (%s)\r\n\r\n' "$1" "$2"
    printf '%s\r\n%10s  %s    %s  %s\r\n%s\r\n' "$dashes" "Date:" "12/22/26" "Time:" "10:15" "$dashes"
    printf '%10s  %s (%s @ %s)\r\n%10s  %s (%s)\r\n' "To:" "$2" "$1" CORP "From:" "Carol Chen" "CAROL@CORP"
    printf '%10s  %s\r\n%s\r\n%s\r\n\r\n' "Subject:" "$3" "$dashes" "Message:"
    printf 'The quarterly figures are in.\r\nSee you on Monday.\r\n'
}

pdf_has() {  # jobs finished so far, then the lines the PDF's text must hold
    local n=$1 text line
    shift
    text=$(pdf_text "$n") || { fail "no PDF for job $n"; return; }
    for line in "$@"; do
        grep -qxF -- "$(squeeze <<<"$line")" <<<"$text" ||
            { fail "job $n: no line '$line' in the PDF's text:"; sed 's/^/    /' <<<"$text"; return; }
    done
}
check_pdf() {  # jobs finished so far, user, full name, subject: a printout of printout()
    pdf_has "$1" "Message Printout requested by $2 ($3)" "Date: 12/22/26 Time: 10:15" "To: $3 ($2 @ CORP)" \
        "Subject: $4" "$dashes" "Message:" "The quarterly figures are in."
}
jobs_of() { "$N/nw" queue show CORP/PRINTQ_0; }
# The bytes the one ready job holds after its 128-byte header.
job_data() {
    local job
    job=$(ls "$QDIR"/*.JOB 2>/dev/null)
    [ "$(wc -w <<<"$job")" -eq 1 ] || { echo "not one job: $job" >&2; return 1; }
    tail -c +129 "$job"
}
hand_on() {  # the print server's run into the PDF queue; the queue is empty after it
    "$N/nw" pserver CORP/PRINTQ_0 --once --to "lp -h '$SOCK' -d PDF" >/dev/null || fail "the print server failed"
    [ -z "$(ls "$QDIR")" ] || fail "the queue is not empty after the print server ran: $(ls "$QDIR")"
}

# A native program prints through the port: one ready job, owner and bytes as written.
printout ALICE "Alice Archer" "Native job" >"$WORK/job1"
NWSTATION=DEMO-A "$N/nw" print <"$WORK/job1" || fail "printing to LPT1 of DEMO-A"
jobs_of >"$WORK/show"
[ "$(grep -c . "$WORK/show")" -eq 1 ] && grep -q "^1 .*ALICE .*DEMO-A .*form feed" "$WORK/show" ||
    { fail "one job of ALICE at DEMO-A expected:"; cat "$WORK/show"; }
cmp -s <(job_data) "$WORK/job1" || fail "the job does not hold the bytes printed"
hand_on
check_pdf 1 ALICE "Alice Archer" "Native job"

# The .exe under Wine: the Win32 file services route the port the same way.
printout BOB "Bob Baker" "Job from Wine" >"$WORK/job2"
NWSTATION=DEMO-B wine "$W/nw.exe" print <"$WORK/job2" 2>"$WORK/wine.err" || { fail "wine nw.exe print"; cat "$WORK/wine.err"; }
jobs_of | grep -q "^1 .*BOB .*DEMO-B" || fail "no job of BOB at DEMO-B"
cmp -s <(job_data) "$WORK/job2" || fail "the job from Wine does not hold the bytes printed"
hand_on
check_pdf 2 BOB "Bob Baker" "Job from Wine"

# ---- a message printed from a view window of ALICE's client ---------------------
SUBJECT="Quarterly figures"
printf 'Alice,\nthe quarterly figures are in.\nBob\n' |
    NWSTATION=DEMO-B VLSERVER=CORP "$BIN/vlmail" send --to ALICE --subject "$SUBJECT" >"$WORK/sent" 2>&1 ||
    { echo "BOB could not mail ALICE"; cat "$WORK/sent"; exit 1; }
unset VLLPT
# Opens the message in a view window of ALICE's client and prints it from there; the
# box says where it went.
print_from_view() {
    drive painted "$A" --wait-for "$SUBJECT" --timeout 40 >/dev/null || fail "ALICE's list does not show '$SUBJECT'"
    drive key "$A" RETURN
    AV=$(drive find ZRWinView --process-of "$A" --timeout 20) || { echo "Enter opened no view window"; exit 1; }
    drive command "$AV" $VIEW_CMD_PRINT
    said=$(drive box "$A" $IDOK --timeout 20) || fail "printing said nothing"
    [ "$said" = "Message Printed to $1" ] || fail "printing said '$said'"
    drive close "$AV"
    drive gone "$AV" --timeout 10 >/dev/null
}
start_alice
print_from_view LPT1
jobs_of >"$WORK/show"
grep -q "^1 .*ALICE .*DEMO-A .*form feed" "$WORK/show" || { fail "no job of ALICE at DEMO-A:"; cat "$WORK/show"; }
job_data >"$WORK/view1" || fail "printing from the view window made no one job"
head -c 54 "$WORK/view1" | cmp -s - <(printf 'Message Printout requested by ALICE (Alice Archer)\r\n\r\n') ||
    fail "the job does not begin with the banner: $(head -c 80 "$WORK/view1" | od -c | head -3)"
[ "$(tail -c 1 "$WORK/view1" | od -An -tx1 | tr -d ' ')" != 0c ] || fail "the client added a form feed the capture adds"
hand_on
pdf_has 3 "Message Printout requested by ALICE (Alice Archer)" "$dashes" "To: Alice Archer (ALICE @ CORP)" \
    "From: Bob Baker (BOB @ CORP)" "Subject: $SUBJECT" "Message:" "the quarterly figures are in."

# The capture suppresses the queue's form feed: the client ends the job with its own.
NWSTATION=DEMO-A "$N/nw" capture LPT1 --queue CORP/PRINTQ_0 --no-form-feed >/dev/null || fail "capture --no-form-feed"
print_from_view LPT1
job_data >"$WORK/view2" || fail "the second print made no one job"
cmp -s "$WORK/view2" <(cat "$WORK/view1"; printf '\f') || fail "the second job is not the first with a form feed"
hand_on

# Not captured and VLLPT a file: the file gets the bytes the port got.
NWSTATION=DEMO-A "$N/nw" capture LPT1 --off >/dev/null || fail "releasing the capture"
drive close "$A"
drive gone "$A" --timeout 20 >/dev/null || fail "ALICE's client did not close"
OUT="$WORK/printout.txt"
export VLLPT=$(winepath -w "$OUT" 2>/dev/null)
start_alice
print_from_view "$VLLPT"
cmp -s "$OUT" "$WORK/view2" || fail "the file does not hold the bytes the port got"
[ -z "$(ls "$QDIR")" ] || fail "a job was queued while the port was not captured"
unset VLLPT
if [ -n "${VL_PRINT_OVER_TCP:-}" ]; then
    [ -z "$(find "$XDG_STATE_HOME" -name 'DEMO-A.dat')" ] && fail "DEMO-A kept no state of its own: the shared root was used"
fi

conclude print_cups
