/*
 * Checks how a draft keeps its recipients and attachment path as text lines above its body.
 * DRAFTWRITEHEADER pushes these lines into the same grid that holds the body, and DRAFTREADHEADER
 * takes them out again, leaving the body alone in the grid. The helpers turn plain strings and
 * pairs into grids and recipient lists and back, so the tables can be read as text. An
 * AddressingNetwork is set up first in each test, since entries without a server are written and
 * read against its current server, MAIN. The last test is about the path alone and tries
 * DRAFTATTACHMENTCHECK on real files and on names that are turned down unseen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "compose/drafts.h"
#include "recipient_fixture.h"
#include "store/record_ops.h"
#include "store/text_grid.h"

namespace {
using Entries = std::vector<std::pair<std::string, int>>;
// A line of five FF bytes ends a block. The TO mark is five bytes long, the same width as the
// blanks in front of each further recipient, so all names start in the same column.
const std::string FF5 = "\xFF\xFF\xFF\xFF\xFF";
const std::string TO = "TO:\xFF\xFF";
const std::string DOC = "DOCUMENT:\xFF\xFF";

// Rows that are not filled stay zero, which is an empty line; input beyond the last row of the
// grid is dropped without notice.
MESSAGETEXT grid(const std::vector<std::string>& lines) {
    MESSAGETEXT t{};
    for (std::size_t i = 0; i < lines.size() && i < t.size(); ++i) setLine(t[i], lines[i]);
    return t;
}

// Stops at the count COUNTMESSAGELINES gives, so unused rows at the end do not appear while an
// empty line inside the body does.
std::vector<std::string> lines(const MESSAGETEXT& t) {
    std::vector<std::string> out;
    for (int i = 0; i < COUNTMESSAGELINES(t); ++i) out.emplace_back(lineText(t[static_cast<std::size_t>(i)]));
    return out;
}

// The number in each pair is the kind of recipient: 0 for TO, 1 for CC and 2 for BCC, as the
// written marks in the first table show.
RECIPIENTLIST list(const Entries& entries) {
    RECIPIENTLIST l;
    for (const auto& [text, kind] : entries) l.push_back(MAKERECIPIENTENTRY(text, static_cast<std::uint8_t>(kind)));
    return l;
}

// The reverse of list, giving pairs that can be compared with a table row directly.
Entries entries(const RECIPIENTLIST& l) {
    Entries out;
    for (const RECIPIENTENTRY& e : l) out.emplace_back(std::string(RECIPIENTTEXT(e)), e.kind);
    return out;
}

// Every line carries its own number, so a line lost, doubled or moved makes the comparison fail.
std::vector<std::string> bodyOf(int n) {
    std::vector<std::string> body;
    for (int i = 0; i < n; ++i) body.push_back("line " + std::to_string(i));
    return body;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

// Each row is written, compared line by line and read back, so the writer and the reader are held
// to the same format.
TEST(DraftHeader, WrittenLinesAndReadBack) {
    AddressingNetwork net;  // current server MAIN
    const std::string longUser(48, 'U'), longServer(48, 'S');
    const std::string longPath = "C:\\" + std::string(90, 'p') + "\\A.TXT";  // 99 characters
    ASSERT_EQ(longPath.size(), 99u);
    // 48 + 1 + 48 + 5 = 102 characters, too many for one line of 76. After the five bytes of the
    // mark 71 fit, and the other 31 go on in the next line, which has no indent and so cannot be
    // taken for a new recipient.
    const std::string longForm = longUser + "/" + longServer + "(BCC)";
    struct Case {
        const char* name;
        Entries recipients;
        std::string path;
        std::vector<std::string> header;  // the lines above the body
    };
    // The place of the mark differs: a user of the current server is written CAROL(CC)/MAIN, one
    // of another server JOE/SALES(CC). With the 11 bytes of the document mark, 65 characters of
    // the path fit on its first line.
    const Case cases[] = {
        {"three users of this server",
         {{"BOB", 0}, {"CAROL", 1}, {"DAVE", 2}},
         "",
         {TO + "BOB/MAIN", "     CAROL(CC)/MAIN", "     DAVE(BCC)/MAIN", FF5}},
        {"a CC on another server", {{"JOE @ SALES", 1}}, "", {TO + "JOE/SALES(CC)", FF5}},
        {"nothing to keep", {}, "", {}},
        {"an attached file alone", {}, "C:\\DOCS\\PLAN.TXT", {DOC + "C:\\DOCS\\PLAN.TXT", FF5}},
        {"both", {{"BOB", 0}}, "C:\\A.TXT", {TO + "BOB/MAIN", FF5, DOC + "C:\\A.TXT", FF5}},
        {"a long recipient and path go on in continuation lines",
         {{longUser + " @ " + longServer, 2}},
         longPath,
         {TO + longForm.substr(0, 71), longForm.substr(71), FF5, DOC + longPath.substr(0, 65), longPath.substr(65),
          FF5}},
    };
    const std::vector<std::string> body = {"Dear Bob,", "", "  indented and wrapped ", "text."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MESSAGETEXT t = grid(body);
        const DraftHeaderWritten w = DRAFTWRITEHEADER(t, list(c.recipients), c.path);
        // The body must be moved down whole, including its empty line and its leading and trailing
        // blanks.
        EXPECT_EQ(lines(t), join(c.header, body));
        EXPECT_EQ(w.recipientsSaved, static_cast<int>(c.recipients.size()));
        EXPECT_EQ(w.attachmentSaved, !c.path.empty());

        RECIPIENTLIST back;
        // A value left over from before must not survive, as the rows without an attachment expect
        // an empty path.
        std::string path = "stale";
        DRAFTREADHEADER(t, back, path);
        EXPECT_EQ(entries(back), c.recipients);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(lines(t), body);
    }
}

TEST(DraftHeader, RecipientsFitUnderThe300LinesBesideTheBody) {
    AddressingNetwork net;
    const Entries three = {{"BOB", 0}, {"CAROL", 1}, {"DAVE", 2}};
    struct Case {
        int bodyLines;
        std::string path;
        int saved;
        bool attached;
    };
    // A block costs its lines plus one for the block end. With 297 lines of body three rows are
    // free: two recipients and the end. With 296 and an attachment four are free; the path and its
    // end take two, which leaves room for one recipient. With 299 a single free row holds no block
    // at all, so neither is saved.
    const Case cases[] = {
        {299, "", 0, false},
        {300, "", 0, false},
        {298, "", 1, false},       // one line and its block end
        {297, "", 2, false},
        {296, "C:\\A.TXT", 1, true},  // the attachment's two lines are kept first
        {299, "C:\\A.TXT", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyLines);
        const std::vector<std::string> body = bodyOf(c.bodyLines);
        MESSAGETEXT t = grid(body);
        const DraftHeaderWritten w = DRAFTWRITEHEADER(t, list(three), c.path);
        EXPECT_EQ(w.recipientsSaved, c.saved);
        EXPECT_EQ(w.attachmentSaved, c.attached);
        const std::vector<std::string> all = lines(t);
        // Guards the line below, where stepping back by the size of the body would otherwise leave
        // the vector.
        ASSERT_GE(all.size(), body.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(body.size()), all.end()), body)
            << "no line of the body is lost";
        RECIPIENTLIST back;
        std::string path;
        DRAFTREADHEADER(t, back, path);
        // The recipients that did fit must form a complete block, so they are read back and not
        // just counted as saved.
        EXPECT_EQ(back.size(), static_cast<std::size_t>(c.saved));
        EXPECT_EQ(lines(t), body);
    }
}

// Records from other workstations: every header line is kept as far as it names a
// user, and the reader stays inside the grid.
TEST(DraftHeader, HostileHeadersResumeAsFarAsTheyAreValid) {
    AddressingNetwork net;
    // One more than the 48 characters that a user or server name may have.
    const std::string tooLong(49, 'X');
    struct Case {
        const char* name;
        std::vector<std::string> stored;
        Entries recipients;
        std::string path;
        std::vector<std::string> body;
    };
    // An entry that names nobody is dropped by itself and the following ones are still read, as
    // CAROL is after a server of 49 characters. The literal with the 01 byte is split in two
    // because a hex escape would otherwise take the B after it as another digit. In the row of
    // long lines the unindented ones continue the first entry, 71 + 3 * 76 = 299 characters, which
    // is dropped whole while the body below stays.
    const Case cases[] = {
        {"no slash: a user of this server", {TO + "BOB", "     CAROL(CC)", FF5, "Hi"}, {{"BOB", 0}, {"CAROL", 1}}, "",
         {"Hi"}},
        {"a mark without a name", {TO, "     CAROL/MAIN", FF5, "Hi"}, {{"CAROL", 0}}, "", {"Hi"}},
        {"a header line shorter than its mark", {TO + "BOB/MAIN", " ", "  x", FF5, "Hi"}, {{"BOB", 0}}, "", {"Hi"}},
        {"a server longer than its field", {TO + "BOB/" + tooLong, "     CAROL/MAIN", FF5, "Hi"}, {{"CAROL", 0}},
         "", {"Hi"}},
        {"a user longer than its field", {TO + tooLong + "/MAIN", "     CAROL/MAIN", FF5}, {{"CAROL", 0}}, "", {}},
        {"a longest server with its mark", {TO + "BOB/" + std::string(48, 'S') + "(CC)", FF5},
         {{"BOB @ " + std::string(48, 'S'), 1}}, "", {}},
        {"two slashes", {TO + "BOB/MAIN/SALES", "     CAROL/SALES", FF5}, {{"CAROL @ SALES", 0}}, "", {}},
        {"bytes no name holds", {TO + "BO\x01" "B/MAIN", "     CA\xFFROL/MAIN", "     JOE @ X/MAIN", FF5}, {}, "", {}},
        {"the mark alone", {TO + "(CC)/MAIN", "     (BCC)", FF5, "Hi"}, {}, "", {"Hi"}},
        {"a text longer than an entry",
         {TO + std::string(71, 'A'), std::string(76, 'A'), std::string(76, 'A'), std::string(76, 'A'), FF5, "Hi"},
         {},
         "",
         {"Hi"}},
        {"no block end: the header takes the grid", {TO + "BOB/MAIN", "     CAROL/MAIN"}, {{"BOB", 0}, {"CAROL", 0}},
         "", {}},
        {"a path longer than a window holds stays text",
         {DOC + std::string(65, 'p'), std::string(40, 'q'), "Hi"},
         {},
         "",
         {"Hi"}},
        {"a path without its block end", {DOC + "C:\\A.TXT"}, {}, "C:\\A.TXT", {}},
        {"no header: the grid is the body", {" TO:", FF5, "Hi"}, {}, "", {" TO:", FF5, "Hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MESSAGETEXT t = grid(c.stored);
        RECIPIENTLIST back;
        std::string path = "stale";
        DRAFTREADHEADER(t, back, path);
        EXPECT_EQ(entries(back), c.recipients);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(lines(t), c.body);
    }
}

TEST(DraftHeader, AGridOfRecipientLinesWithoutNulsIsReadToItsEndAndNoFurther) {
    AddressingNetwork net;
    // Every cell full to its 77th byte, no NUL anywhere: each line is cut at 76.
    MESSAGETEXT t;
    // Overwrites even the last byte of each line, where the end of the text would normally be, so
    // a reader that looks for a NUL would run on into the next line.
    for (TEXTLINE& line : t) std::memset(line.data(), 'A', line.size());
    std::memcpy(t[0].data(), TO.data(), TO.size());
    // Starts a new entry on every odd row, with the even row after it as its continuation. The
    // server then reads MAIN followed by 65 or more letters, beyond the 48 allowed, so none of
    // them can be kept. Row 299 is odd as well, so the last entry looks for a continuation just
    // where the grid ends.
    for (std::size_t i = 1; i < t.size(); i += 2) std::memcpy(t[i].data(), "     B/MAIN", 11);
    RECIPIENTLIST back;
    std::string path;
    DRAFTREADHEADER(t, back, path);
    EXPECT_TRUE(back.empty()) << "no entry of 150 lines names anyone";
    // No block end was found, so the whole grid counts as header and no body remains.
    EXPECT_EQ(COUNTMESSAGELINES(t), 0);
    EXPECT_EQ(path, "");
}

TEST(DraftAttachment, OnlyAPlainFileThatIsThereGoesAlong) {
    AddressingNetwork net;
    const std::filesystem::path dir = net.mailbox / "DOCS";
    std::filesystem::create_directories(dir / "SUB");
    // The stream is a temporary, so the file is written and closed before the checks begin.
    std::ofstream(dir / "PLAN.TXT") << "the plan";
    const std::string d = dir.string();
    struct Case {
        std::string path;
        DraftAttachment expected;
    };
    // Refused is decided by the form of the path and Missing by looking at the disk.
    // SUB/../PLAN.TXT leads to a file that is there and is refused all the same, and the name of
    // 120 letters is refused for its length although no such file exists. Wildcards, device names,
    // control characters and a path that ends in a slash are turned down in the same way.
    const Case cases[] = {
        {"", DraftAttachment::None},
        {d + "/PLAN.TXT", DraftAttachment::Usable},
        {d + "/GONE.TXT", DraftAttachment::Missing},
        {d + "/SUB", DraftAttachment::Missing},  // a directory is no file to attach
        {d + "/", DraftAttachment::Refused},
        {d + "/*.TXT", DraftAttachment::Refused},
        {d + "/PLAN.TX?", DraftAttachment::Refused},
        {d + "/SUB/../PLAN.TXT", DraftAttachment::Refused},
        {d + "\\SUB\\..\\PLAN.TXT", DraftAttachment::Refused},
        {"NUL", DraftAttachment::Refused},
        {d + "/COM1.TXT", DraftAttachment::Refused},
        {"C:LPT1", DraftAttachment::Refused},
        {d + "/PLAN\x01.TXT", DraftAttachment::Refused},
        {d + "/" + std::string(120, 'x'), DraftAttachment::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(DRAFTATTACHMENTCHECK(c.path), c.expected) << c.path;
}
