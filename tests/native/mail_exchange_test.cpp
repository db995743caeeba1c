// Folders as Internet mail: an export read back by the import gives the records
// again, and hostile mbox input is read as far as it goes without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/logged_in_network.h"
#include "exchange/charset.h"
#include "exchange/folder_exchange.h"
#include "exchange/mail_import.h"
#include "exchange/mime.h"
#include "netware/bindery.h"
#include "platform/dos/dos_faults.h"
#include "platform/nwshell/nw_network.h"
#include "store/mail_folders.h"
#include "store/mailbox.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
namespace fs = std::filesystem;

// Binary mode gives the bytes as they lie on disk. A file that cannot be opened reads as empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Takes a view with a length, so NUL bytes in the input reach the file. What the file held before
// is cut off, and it is closed on return, ready for the import.
void writeAll(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the lines an export or import reports, so that a test can look for a part of one and print
// them all when a check fails.
struct Collected {
    std::vector<std::string> problems;
    ExchangeReport report() {
        // The callback holds a pointer to this object, so the object must stay in place for as
        // long as the report is in use.
        return {[this](const std::string& l) { problems.push_back(l); }, {}};
    }
    bool says(std::string_view part) const {
        for (const std::string& p : problems)
            if (p.find(part) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::string s;
        for (const std::string& p : problems) s += p + "\n";
        return s;
    }
};

// The tests work as the logged-in user alice. Folders are written and read through the mail store,
// while the host paths from box and file let the checks look at the same files directly.
class MailExchange : public LoggedInNetwork {
protected:
    std::string box() const { return net.serverDir("CORP") + "/SYS/MAIL/" + nwnet::hexId(alice); }
    // Lies at the top of the network root, outside the mailbox, yet still in what
    // filesUnder(root.path) finds.
    std::string file(const char* name) const { return root.path + "/" + name; }

    // Every file of the network root and below, as names.
    std::set<std::string> filesUnder(const std::string& dir) const {
        // Names are relative and with forward slashes, so two snapshots can be compared as sets: a
        // temporary file left behind or a file lost makes them differ. Directories are not listed.
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).generic_string());
        return out;
    }

    static MESSAGETEXT grid(std::initializer_list<const char*> lines) {
        // Lines not given stay empty. The index is not checked, so the list must not be longer
        // than the grid.
        MESSAGETEXT t{};
        std::size_t i = 0;
        for (const char* l : lines) setLine(t[i++], l);
        return t;
    }
    // A record as stored: the subject in the OEM set, written without conversion.
    void store(const char* folder, MAILMESSAGE r, const MESSAGETEXT& text, const std::string& attach = {}) {
        ASSERT_EQ(APPENDMAILMESSAGE(mailFolderPath(folder), r, text, attach), 1);
    }
    // One message as a test compares it: the record as it is on disk, its text with any overflow
    // put together, and the bytes of the attached file.
    struct Read {
        MAILMESSAGE stored;
        MESSAGETEXT text;
        std::string attachment;
    };
    // Reads a folder oldest first, in the order of its records. An empty folder gives an empty
    // vector.
    std::vector<Read> readFolder(const char* folder) {
        const std::string path = mailFolderPath(folder);
        const long n = GETMAILMESSAGECOUNT(path);
        std::vector<Read> out(static_cast<std::size_t>(n));
        DosFile f = DOSOPEN(path, DosAccess::Read, DosShare::DenyNone);
        for (long i = 0; i < n; ++i) {
            Read& r = out[static_cast<std::size_t>(i)];
            EXPECT_TRUE(READSTOREDRECORD(f, i, r.stored));
            MAILMESSAGE shown;
            // The position counts from the newest message, the record number from the oldest,
            // hence n - 1 - i: of 5 records, record 0 is at position 4. Both reads share the open
            // file f. The record in shown is dropped, as the tests compare the stored one.
            GETMAILMESSAGE(path, shown, &r.text, n - 1 - i, n, &f);
            if (!RECORDATTACHMENTNAME(r.stored).empty())
                r.attachment = readAll(box() + "/" + std::string(RECORDATTACHMENTNAME(r.stored)));
        }
        return out;
    }
};

MAILMESSAGE received(const char* fromName, const char* user, const char* host, const char* subjectOem,
                     TIMESTAMP stamp) {
    MAILMESSAGE r{};
    // The fifth byte of the date is one less than that of the stamp, but not below 0: 15 becomes
    // 14, and 0 stays 0. Date and stamp so disagree on purpose in most records, and the round trip
    // has to bring back both.
    r.date = {stamp[0], stamp[1], stamp[2], stamp[3], static_cast<std::uint8_t>(stamp[4] > 0 ? stamp[4] - 1 : 0)};
    r.status = 'Y';
    r.registered = 'N';
    r.stamp = stamp;
    setFieldText(r.from_name, fromName);
    setFieldText(r.user, user);
    setFieldText(r.host, host);
    setFieldText(r.subject, subjectOem);
    return r;
}

std::string fullName(const MAILMESSAGE& r) {
    std::string s;
    GETMAILMESSAGEFULLNAME(r, s);
    return s;
}
}  // namespace

TEST_F(MailExchange, ExportThenImportGivesTheRecordsAgain) {
    ASSERT_EQ(SAVEMAILFOLDER({}, "SRC", "to export"), 1);
    // The length is given because the string holds a NUL. With \xFF and a CRLF besides, a
    // conversion of text or line ends on the way would show in the comparison.
    writeAll(file("PLAN.BIN"), std::string("bytes\0\x01\xFF of a plan\r\n", 20));

    // Box drawing and umlauts in OEM, a "From " line, a wrapped paragraph, the copy
    // list of a delivery with an address cut over two lines, a last line ending in a
    // blank, a CR byte, an overflow text of 40 lines.
    MESSAGETEXT wrapped{};
    // The literal is cut after \xE1 because the letter e would otherwise be read as one more hex
    // digit.
    MESSAGELINESTOBUFFER(std::vector<std::string>{"\xC9\xCD\xCD\xBB Gr\x81\xE1" "e an alle\r\n",
                                                  "From here on, a paragraph long enough to be wrapped at the "
                                                  "seventy-six columns of the grid, twice over at least, so "
                                                  "that three lines come of it.\r\n",
                                                  "", ">From quoted\r\n"},
                         wrapped);
    MESSAGETEXT copyList = grid({"TO: BOB, CAROL, HEIDI @ SALES, ", "DAVE @ SALES", "", "Text after the list.", "",
                                 "CC: EVE @ LAB"});
    MESSAGETEXT odd = grid({"   leading blanks", "a line that ends in a blank ", "", "tab\there \x0D and a CR",
                            "last "});
    MESSAGETEXT longText{};
    for (int i = 0; i < 40; ++i) setLine(longText[static_cast<std::size_t>(i)], "line " + std::to_string(i) + " \xB3 x");
    MESSAGETEXT full{};
    // Fills the grid to its last line and column, so that a line or character lost at the edge
    // shows up.
    for (auto& l : full) setLine(l, std::string(76, 'w'));

    MAILMESSAGE withFile = received("Bob Baker", "BOB", "CORP", "Gr\x81\xE1" "e \xC4\xC4 Box", {26, 12, 1, 9, 15, 7, 42, 0});
    std::memcpy(withFile.document_name.data(), "PL\xC4NNING.BIN", 12);  // twelve characters, no NUL; an umlaut
    store("SRC", withFile, wrapped, file("PLAN.BIN"));
    store("SRC", received("", "DAVE", "SALES", "RE: Plans", {26, 7, 4, 23, 59, 59, 99, 0}), copyList);
    MAILMESSAGE compound = received("X12 * Heidi Hirsch", "HEIDI", "SALES", "compound", {25, 3, 30, 2, 30, 0, 1, 0});
    compound.name_mark = MARK_SET;
    compound.font_mark = MARK_SET;
    store("SRC", compound, odd);
    MAILMESSAGE own = received("", "HEIDI @ SALES", "CORP", "sent by me", {26, 1, 2, 3, 4, 5, 6, 0});
    own.own_mark = MARK_SET;
    store("SRC", own, longText);
    store("SRC", received("Alice \"Al\" O'Neil, Jr.", "ALICE", "CORP", "quotes and \"=?x?=\"", {99, 12, 31, 23, 0, 1, 2, 0}),
          full);

    Collected c;
    ExchangeCount exported;
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, file("out.mbox"), c.report(), exported)) << exported.error;
    EXPECT_EQ(exported.messages, 5);
    EXPECT_TRUE(c.problems.empty()) << c.all();
    const std::string mbox = readAll(file("out.mbox"));
    // Each line that begins with From, or with > signs and From, gets one more > in front. "From
    // here" becomes ">From here" and ">From quoted" becomes ">>From quoted", so the import can
    // take one off each and tell the two apart.
    EXPECT_NE(mbox.find("\n>From here on, a paragraph"), std::string::npos) << "the mboxrd quoting";
    EXPECT_NE(mbox.find("\n>>From quoted"), std::string::npos);

    // Exporting again gives the same file, Message-IDs and all.
    ExchangeCount again;
    // The bytes can be the same only if nothing in the file depends on the time of the export or
    // on a random number.
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, file("again.mbox"), c.report(), again));
    EXPECT_EQ(readAll(file("again.mbox")), mbox);
    // Over the file of the first export, which it replaces whole, leaving nothing beside it.
    const std::set<std::string> beside = filesUnder(root.path);
    // A long old file, so that a rest of it behind the new export would be noticed.
    writeAll(file("out.mbox"), std::string(200000, 'x'));
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, file("out.mbox"), c.report(), again)) << again.error;
    EXPECT_EQ(readAll(file("out.mbox")), mbox);
    EXPECT_EQ(filesUnder(root.path), beside);

    std::string folder, error;
    bool created = false;
    // The folder does not exist yet: its name is made capitals, and created tells that it was made
    // by this call.
    ASSERT_TRUE(IMPORTTARGETFOLDER("dst", folder, created, error)) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(folder, "DST");
    ExchangeCount imported;
    // false reads the file as an mbox with many messages; the .eml files below are passed with
    // true, one message each.
    ASSERT_TRUE(IMPORTMAILFILE(file("out.mbox"), false, folder, c.report(), imported)) << imported.error;
    EXPECT_EQ(imported.messages, 5);
    // The one thing said: the umlaut's document name is kept in the characters DOS names have.
    const auto onlyTheUmlaut = [&c] {
        // An empty list passes too, which is why the .eml round also checks the number of lines.
        for (const std::string& p : c.problems)
            if (p.find("message 1 (line 1, byte 0): the attached file's name \"PL\xC3\x84NNING.BIN\" is kept as "
                       "PL_NNING.BIN; imported as far as readable") == std::string::npos)
                return false;
        return true;
    };
    EXPECT_TRUE(onlyTheUmlaut()) << c.all();
    // Emptied so that the count after the .eml round is that round's own.
    c.problems.clear();

    // The .eml form reads back the same.
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Eml, file("eml"), c.report(), again)) << again.error;
    ASSERT_TRUE(IMPORTTARGETFOLDER("DST2", folder, created, error));
    std::vector<std::string> emls;
    for (const auto& e : fs::directory_iterator(file("eml"))) emls.push_back(e.path().string());
    ASSERT_EQ(emls.size(), 5u);
    // A directory is listed in no fixed order; sorting makes each run import the files in the same
    // one.
    std::sort(emls.begin(), emls.end());
    for (const std::string& e : emls) ASSERT_TRUE(IMPORTMAILFILE(e, true, "DST2", c.report(), imported));
    EXPECT_EQ(c.problems.size(), 1u) << c.all();
    EXPECT_TRUE(onlyTheUmlaut()) << c.all();

    const std::vector<Read> src = readFolder("SRC"), dst = readFolder("DST");
    std::vector<Read> dst2 = readFolder("DST2");
    ASSERT_EQ(dst.size(), src.size());
    ASSERT_EQ(dst2.size(), src.size());
    // The .eml files come in hash order; match them up by stamp.
    std::sort(dst2.begin(), dst2.end(), [&](const Read& a, const Read& b) {
        // The rank is the place of the source record with the same stamp, which works because the
        // five stamps differ. A stamp not found ranks behind the others, and the comparison below
        // then fails.
        const auto rank = [&](const Read& x) {
            for (std::size_t i = 0; i < src.size(); ++i)
                if (src[i].stored.stamp == x.stored.stamp) return i;
            return src.size();
        };
        return rank(a) < rank(b);
    });
    // dst2 had to stay changeable for the sort, so the cast gives both pointers the one type the
    // braced list needs.
    for (const std::vector<Read>* back : {&dst, static_cast<const std::vector<Read>*>(&dst2)})
        for (std::size_t i = 0; i < src.size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            const MAILMESSAGE &a = src[i].stored, &b = (*back)[i].stored;
            EXPECT_EQ(RECORDADDRESS(b), RECORDADDRESS(a));
            EXPECT_EQ(fullName(b), fullName(a));
            EXPECT_EQ(FIELDTEXT(b.subject), FIELDTEXT(a.subject));
            EXPECT_EQ(b.stamp, a.stamp);
            EXPECT_EQ(b.date, a.date);
            EXPECT_EQ(b.own_mark, a.own_mark);
            EXPECT_EQ(b.font_mark, a.font_mark);
            // Held against the constant and not against the source record: an imported message
            // counts as read.
            EXPECT_EQ(b.status, STATUS_READ);
            // ASSERT stops at the first line that differs, where EXPECT could report each line of
            // the grid.
            for (std::size_t l = 0; l < TEXT_LINES; ++l)
                ASSERT_EQ(lineText((*back)[i].text[l]), lineText(src[i].text[l])) << "line " << l;
            EXPECT_EQ((*back)[i].attachment, src[i].attachment);
            // A document name in the characters of a DOS name comes back as it was; the
            // umlaut of the first travels as RFC 2231 and comes back in its safe form.
            EXPECT_EQ(std::string(b.document_name.data(), 12),
                      i == 0 ? std::string("PL_NNING.BIN") : std::string(a.document_name.data(), 12));
        }
    EXPECT_TRUE(dst[3].stored.isOverflow()) << "40 lines go through the overflow file";
}

// What the import makes of input no one should send: each case is imported as far
// as it is readable, or skipped, and reported; nothing lands outside the mailbox.
// An export into the user's mailbox goes through the DOS services, also where the
// mailbox lies on a server reached over the network and has no host path.
TEST_F(MailExchange, AnExportIntoTheMailboxReplacesItsFileThere) {
    store("SRC", received("Bob", "BOB", "CORP", "to the mailbox", {26, 3, 4, 5, 6, 7, 8, 0}),
          grid({"One line."}));
    // The directory of box() written as a volume path. The export goes in through this name, and
    // the checks read the result through the host path.
    const std::string dos = "SYS:MAIL\\" + nwnet::hexId(alice) + "\\";
    Collected c;
    ExchangeCount first, again;
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, dos + "OUT.MBX", c.report(), first)) << first.error;
    const std::string mbox = readAll(box() + "/OUT.MBX");
    EXPECT_NE(mbox.find("to the mailbox"), std::string::npos);
    const std::set<std::string> beside = filesUnder(box());
    // Written after the snapshot, but over a file already in it, so the set of names must not
    // change.
    writeAll(box() + "/OUT.MBX", "an older export");
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, dos + "OUT.MBX", c.report(), again)) << again.error;
    EXPECT_EQ(readAll(box() + "/OUT.MBX"), mbox) << "replaced whole";
    EXPECT_EQ(filesUnder(box()), beside) << "nothing left beside it";

    // An .eml export takes a directory as its target. This one exists beforehand, while in the
    // round trip above the export has to make it.
    fs::create_directory(box() + "/EML");
    ExchangeCount eml;
    ASSERT_TRUE(EXPORTMAILFOLDER("SRC", ExportFormat::Eml, dos + "EML", c.report(), eml)) << eml.error;
    ASSERT_EQ(eml.messages, 1);
    EXPECT_EQ(filesUnder(box() + "/EML").size(), 1u);
}

// An export that cannot take its target's place leaves the old file there whole,
// and nothing beside it: on a server the new file moves over the old in one step.
TEST_F(MailExchange, AnExportThatCannotReplaceItsTargetKeepsTheOldOne) {
    store("SRC", received("Bob", "BOB", "CORP", "the new export", {26, 3, 4, 5, 6, 7, 8, 0}), grid({"One line."}));
    const std::string dos = "SYS:MAIL\\" + nwnet::hexId(alice) + "\\OUT.MBX";
    writeAll(box() + "/OUT.MBX", "an older export");
    // Taken with the old export in place, so it holds the target's name and fits both outcomes
    // below.
    const std::set<std::string> before = filesUnder(box());
    // Renames fail and all other operations go through, so the new file can be written in full
    // before the step that puts it in place goes wrong.
    DOSSETFAULTHOOK([](DosFaultOp op) { return op == DosFaultOp::Rename ? DosFault::IoError : DosFault::None; });
    Collected c;
    ExchangeCount count;
    // The result is kept rather than asserted: an ASSERT that fails would leave the test with the
    // fault hook still set.
    const bool exported = EXPORTMAILFOLDER("SRC", ExportFormat::Mbox, dos, c.report(), count);
    // Taken out before anything else is done, since the hook would go on failing renames in later
    // tests.
    DOSSETFAULTHOOK(nullptr);
    const std::string now = readAll(box() + "/OUT.MBX");
    if (exported) {
        // A host directory's rename has no fault point: the new one is there whole.
        EXPECT_NE(now.find("the new export"), std::string::npos);
    } else {
        EXPECT_EQ(now, "an older export") << count.error;
    }
    EXPECT_EQ(filesUnder(box()), before) << "nothing left beside it";
}

TEST_F(MailExchange, HostileInputIsReadAsFarAsItGoes) {
    // A sound From line, sender and date, so that what is reported comes from the fault of the
    // case. The blank line that ends the headers is missing here, and each case adds it after its
    // own headers.
    const std::string hdr = "From x@y Mon Dec 21 10:00:00 2026\nFrom: Eve <EVE@LAB>\nDate: Mon, 21 Dec 2026 10:00:00 +0000\n";
    // A message of two parts, a text and a base64 attachment. The name goes into the header just
    // as given, paths and device names included.
    const auto attached = [&](const std::string& name, const std::string& data) {
        return hdr + "Subject: file\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                     "Content-Type: text/plain\n\nsee the file\n--b\nContent-Type: application/octet-stream\n"
                     "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"" +
               name + "\"\n\n" + data + "\n--b--\n";
    };
    struct Case {
        const char* name;
        std::string input;
        // Messages taken in and messages passed over. "nothing at all" holds two, of which the
        // empty first one is skipped and the second imported. With CR line ends only, the whole
        // input is a single line of more than 16384 bytes, and nothing is imported.
        long imported, skipped;
        const char* says;       // part of the report, or empty for none
        const char* firstLine;  // the text's first grid line
        // Only the last part of a path is kept, so "../../../etc/passwd" becomes passwd. The name
        // of a device or of a mailbox file is replaced by ATTACH, but its extension stays:
        // LPT1.TXT becomes ATTACH.TXT and MAIL.DAT becomes ATTACH.DAT.
        const char* document;   // the attachment's document name, or empty
    };
    // Each round opens a multipart inside the one before and none is ever closed. The text at the
    // bottom lies beyond the depth the import follows, so the case expects an empty first line.
    std::string nested = hdr + "Content-Type: multipart/mixed; boundary=l0\n\n";
    for (int i = 0; i < 20; ++i)
        nested += "--l" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=l" + std::to_string(i + 1) + "\n\n";
    nested += "deep text\n";
    // Input that cannot be decoded is kept or dropped, but does not stop the message. "=ZZ" is no
    // quoted-printable and stays as it is, while \xE9 of the unknown charset is read as Latin-1
    // and stored as \x82 in the OEM set. NUL and control bytes vanish, which leaves "txy".
    const Case cases[] = {
        {"a huge line", hdr + "Subject: long\n\n" + std::string(3 << 20, 'x') + "\nend\n", 1, 0,
         "longer than the 300 lines", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
        {"a huge header", hdr + "Subject: " + std::string(1 << 20, 's') + "\n\nbody\n", 1, 0, "was cut", "body", ""},
        {"CR line ends only", "From a@b Mon Dec 21 10:00:00 2026\rFrom: A <A@B>\r" + std::string(40000, 'c') + "\r\rtext\r",
         0, 1, "longer than 16384 bytes", "", ""},
        {"no headers at all", "From nobody\n\njust text\n", 1, 0, "no date", "just text", ""},
        {"nothing at all", "From a\n\n\nFrom b\nFrom: B <B@C>\n\nb\n", 1, 1, "nothing readable", "b", ""},
        {"no From line first", "Subject: stray\n\ntext\n", 1, 0, "no \"From \" line", "text", ""},
        {"a boundary never closed",
         hdr + "Content-Type: multipart/mixed; boundary=zz\n\n--zz\nContent-Type: text/plain\n\nopen part\n", 1, 0,
         "never closed", "open part", ""},
        {"a multipart without boundary", hdr + "Content-Type: multipart/mixed\n\nplain after all\n", 1, 0,
         "no usable boundary", "plain after all", ""},
        {"parts nested too deep", nested, 1, 0, "nested deeper", "", ""},
        {"base64 with garbage", attached("data.bin", "aGVs!!bG8*gd29y~bGQ="), 1, 0, "characters that are none",
         "see the file", "data.bin"},
        {"a device name", attached("CON", "aGk="), 1, 0, "is kept as ATTACH", "see the file", "ATTACH"},
        {"a printer with extension", attached("LPT1.TXT", "aGk="), 1, 0, "is kept as", "see the file", "ATTACH.TXT"},
        {"a way up", attached("..\\..\\x", "aGk="), 1, 0, "is kept as x", "see the file", "x"},
        {"a drive", attached("C:\\x", "aGk="), 1, 0, "is kept as x", "see the file", "x"},
        {"a POSIX path", attached("../../../etc/passwd", "aGk="), 1, 0, "is kept as passwd", "see the file", "passwd"},
        {"a mailbox file", attached("MAIL.DAT", "aGk="), 1, 0, "is kept as ATTACH", "see the file", "ATTACH.DAT"},
        {"an unknown charset",
         hdr + "Subject: =?x-klingon?Q?Qapla=E9?=\nContent-Type: text/plain; charset=x-klingon\n"
               "Content-Transfer-Encoding: quoted-printable\n\nQapla=E9 =ZZ\n",
         1, 0, "unknown charset \"x-klingon\" (read as Latin-1)", "Qapla\x82 =ZZ", ""},
        {"a bad date", "From x\nFrom: A <A@B>\nDate: the day after tomorrow\n\nt\n", 1, 0, "is no date", "t", ""},
        {"NUL and control bytes", hdr + "Subject: a" + '\0' + "b\x1b\n\nt" + '\0' + "x\x07y\n", 1, 0, "", "txy", ""},
    };
    // Taken before the first case, so the last loop sees the files of all the cases together.
    const std::set<std::string> before = filesUnder(root.path);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so that the counts and the last record belong to that
        // case alone.
        const std::string folder = "H" + std::to_string(++n);
        std::string made, error;
        bool created = false;
        ASSERT_TRUE(IMPORTTARGETFOLDER(folder, made, created, error)) << error;
        writeAll(file("in.mbox"), c.input);
        Collected report;
        ExchangeCount count;
        // The import succeeds even where the message is skipped: faults in a message go into the
        // counts and the report, not into the result.
        ASSERT_TRUE(IMPORTMAILFILE(file("in.mbox"), false, made, report.report(), count)) << count.error;
        EXPECT_EQ(count.messages, c.imported) << report.all();
        EXPECT_EQ(count.skipped, c.skipped) << report.all();
        if (*c.says) {
            EXPECT_TRUE(report.says(c.says)) << report.all();
            EXPECT_TRUE(report.says("in.mbox: message ")) << "the place: " << report.all();
            EXPECT_TRUE(report.says(c.skipped ? "skipped" : "imported as far as readable")) << report.all();
        }
        const std::vector<Read> got = readFolder(made.c_str());
        ASSERT_EQ(static_cast<long>(got.size()), c.imported);
        // With nothing imported there is no last record to look at.
        if (got.empty()) continue;
        const Read& last = got.back();
        EXPECT_EQ(lineText(last.text[0]), c.firstLine);
        std::string doc;
        LSTRCPY_ORIG_DOCNAME(doc, last.stored);
        EXPECT_EQ(doc, c.document);
        if (*c.document) {
            // The characters that are not base64 are passed over and the rest is decoded as one
            // run, so the damaged data still gives its whole text.
            EXPECT_EQ(last.attachment, doc == "data.bin" ? "hello world" : "hi");
        }
    }
    // Only the mailbox gained files: the folders, their descriptions and the copies.
    for (const std::string& f : filesUnder(root.path))
        if (!before.count(f) && f != "in.mbox") {
            // The prefix must stand at the start of the name, so a file anywhere but in alice's
            // mailbox fails here. in.mbox is left out because the test itself writes it to the
            // root.
            EXPECT_EQ(f.rfind("servers/CORP/SYS/MAIL/" + nwnet::hexId(alice) + "/", 0), 0u) << f;
        }
}

TEST_F(MailExchange, TheInboxAndTheLogTakeNoImports) {
    for (const char* name : {"NEW-Mail", "new-mail", "Mail-Log", "$SEARCH$", "CON", "..\\UP", ""}) {
        // New for each name, so the error found below was set by this call.
        std::string folder, error;
        bool created = false;
        EXPECT_FALSE(IMPORTTARGETFOLDER(name, folder, created, error)) << name;
        EXPECT_FALSE(error.empty());
    }
}

TEST(MailHeaders, EncodedWordsAddressesAndDates) {
    // The blank between two encoded words is dropped, as RFC 2047 asks; the blanks in the result
    // come from the underscores.
    EXPECT_EQ(decodeHeaderText("=?UTF-8?B?R3LDvMOfZQ==?= =?ISO-8859-1?Q?_und_Gr=FC=DFe?="), "Grüße und Grüße");
    // Beside plain text the blanks stay, both of them, and neither charset nor encoding letter
    // depends on case.
    EXPECT_EQ(decodeHeaderText("plain  =?utf-8?q?x?= tail"), "plain  x tail");
    const std::string subject = "\xC3\x84rger \xE2\x94\x80 mit einem langen Betreff, der auf mehrere Wörter geht";
    // The subject is too long for one encoded word, so the encoder has to split and fold it, and
    // the decoder must join the pieces without a gap.
    EXPECT_EQ(decodeHeaderText(encodeHeaderText(subject, "\r\n")), subject);
    EXPECT_EQ(encodeDisplayName("Bob Baker", "\n"), "Bob Baker");
    // The comma would separate two addresses, so the name needs quotes; a plain name goes without.
    EXPECT_EQ(encodeDisplayName("O'Neil, Jr.", "\n"), "\"O'Neil, Jr.\"");

    MailAddress a;
    // The comma inside the quotes does not end the address, and the second address is ignored.
    ASSERT_TRUE(parseFirstAddress("\"Baker, Bob\" <BOB@CORP>, x@y", a));
    EXPECT_EQ(a.name, "Baker, Bob");
    EXPECT_EQ(a.local, "BOB");
    EXPECT_EQ(a.domain, "CORP");
    // Without a name in front, the comment in parentheses serves as the name.
    ASSERT_TRUE(parseFirstAddress("carol@lab (Carol C)", a));
    EXPECT_EQ(a.name, "Carol C");
    // A blank in the local part is kept by quoting; in the domain it is taken out and the rest is
    // put in brackets.
    EXPECT_EQ(formatAddressSpec("A B", "SRV 1"), "\"A B\"@[SRV1]");
    // The name of the group is no address, so its two members are what counts.
    EXPECT_EQ(parseAddressList("team: a@b, \"c,d\" <e@f>;").size(), 2u);

    std::int64_t t = 0;
    // The offset is taken off: 12:41:20 +0100 is 11:41:20 in UTC, the same moment as the asctime
    // date below, which names no zone and is read as UTC.
    ASSERT_TRUE(parseMailDate("Tue, 22 Dec 2026 12:41:20 +0100", t));
    EXPECT_EQ(t, 1797939680);
    // No weekday, a year of two digits and no seconds: 26 is read as 2026 and the seconds as 0, so
    // the result is 20 less than before.
    ASSERT_TRUE(parseMailDate("22 Dec 26 11:41 GMT", t));
    EXPECT_EQ(t, 1797939660);
    EXPECT_FALSE(parseMailDate("32 Dec 2026 11:41:00 +0000", t));
    ASSERT_TRUE(parseAsctimeDate("Tue Dec 22 11:41:20 2026", t));
    EXPECT_EQ(t, 1797939680);
}

TEST(MailCharsets, OemTextSurvivesUtf8) {
    std::string all;
    // An int, because a char could never reach 256 and the loop would not end. All the bytes but
    // NUL must come back, so no two of them may share a character.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(UTF8TOOEM(OEMTOUTF8(all)), all);
    EXPECT_EQ(UTF8TOANSI(ANSITOUTF8(all)), all);
    EXPECT_EQ(OEMTOUTF8("\xC9\xCD\xBB \x81"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xC3\xBC");
    // Characters the OEM set lacks are replaced by the nearest one, curly quotes by straight ones,
    // or by a question mark as for the euro sign.
    EXPECT_EQ(UTF8TOOEM("\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"), "\"quoted\" ?");
    // Broken UTF-8 is read byte by byte as Windows-1252.
    EXPECT_EQ(decodeText("caf\xE9 \xC3", MailCharset::Utf8), "caf\xC3\xA9 \xC3\x83");
}
