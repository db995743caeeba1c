#!/usr/bin/env bash
# Printing end to end with a real spooler. A private cupsd (its own configuration,
# spool, logs and socket under the scratch directory; no system service is touched)
# gets a PDF queue. Workstations of the demo network print to their captured LPT1 —
# a native process and an .exe under Wine, each through the DOS file services — each
# print is one job in CORP's queue, and `nw pserver --once` hands them to CUPS with
# lp; the PDF's text (pdftotext) must hold what was printed, banner and layout.
set -u
. "$(dirname "$0")/../../scripts/common.sh"
N=${VL_NATIVE_BIN:-$VL_ROOT/build/native/bin}
W=${VL_WINDOWS_BIN:-$VL_ROOT/build/windows/bin}
for tool in cupsd lpadmin lp lpstat pdftotext gs; do
    command -v "$tool" >/dev/null || { echo "no $tool: ./test installs cups, printer-driver-cups-pdf and poppler-utils"; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-e2e-print.XXXXXX")
CUPSD_PID=
stop_all() {
    [ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null && wait "$CUPSD_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap stop_all EXIT
trap 'exit 1' INT TERM
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
export NWROOT="$WORK/net"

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
echo e2e-secret | "$N/nw" demo --password-stdin --iterations 1000 >/dev/null || { echo "nw demo failed"; exit 1; }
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

check_pdf() {  # jobs finished so far, user, full name, subject
    local text
    text=$(pdf_text "$1") || { fail "no PDF for job $1"; return; }
    for line in "Message Printout requested by $2 ($3)" "Date: 12/22/26 Time: 10:15" "To: $3 ($2 @ CORP)" \
        "Subject: $4" "$dashes" "Message:" "The quarterly figures are in."; do
        grep -qxF -- "$line" <<<"$text" || { fail "job $1: no line '$line' in the PDF's text:"; sed 's/^/    /' <<<"$text"; return; }
    done
}

# A native program prints through the port: one ready job, owner and bytes as written.
printout ALICE "Alice Archer" "Native job" >"$WORK/job1"
NWSTATION=DEMO-A "$N/nw" print <"$WORK/job1" || fail "printing to LPT1 of DEMO-A"
"$N/nw" queue show CORP/PRINTQ_0 >"$WORK/show"
[ "$(grep -c . "$WORK/show")" -eq 1 ] && grep -q "^1 .*ALICE .*DEMO-A .*form feed" "$WORK/show" ||
    { fail "one job of ALICE at DEMO-A expected:"; cat "$WORK/show"; }
job=$(ls "$QDIR"/*.JOB 2>/dev/null | head -n 1)
[ -n "$job" ] && cmp -s <(tail -c +129 "$job") "$WORK/job1" || fail "the job does not hold the bytes printed"

"$N/nw" pserver CORP/PRINTQ_0 --once --to "lp -h '$SOCK' -d PDF" >/dev/null || fail "the print server failed"
[ -z "$(ls "$QDIR")" ] || fail "the queue is not empty after the print server ran: $(ls "$QDIR")"
check_pdf 1 ALICE "Alice Archer" "Native job"

# The .exe under Wine: the Win32 file services route the port the same way.
if [ -x "$W/nw.exe" ] && command -v wine >/dev/null; then
    [ -n "${WINEPREFIX:-}" ] || vl_wine_prefix "$VL_ROOT/build/wineprefix"
    printout BOB "Bob Baker" "Job from Wine" >"$WORK/job2"
    NWSTATION=DEMO-B wine "$W/nw.exe" print <"$WORK/job2" 2>"$WORK/wine.err" || { fail "wine nw.exe print"; cat "$WORK/wine.err"; }
    "$N/nw" queue show CORP/PRINTQ_0 | grep -q "^1 .*BOB .*DEMO-B" || fail "no job of BOB at DEMO-B"
    "$N/nw" pserver CORP/PRINTQ_0 --once --to "lp -h '$SOCK' -d PDF" >/dev/null || fail "the print server failed"
    check_pdf 2 BOB "Bob Baker" "Job from Wine"
fi

[ "$FAILURES" -eq 0 ] || exit 1
echo "print_cups: ok"
