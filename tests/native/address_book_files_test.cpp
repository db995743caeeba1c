// The personal address book and the personal mailing list files as a whole: reading
// what any workstation may have left in them, saving, modifying and deleting entries
// in place, writing lists whole, and what a busy book or a failing disk leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addressing/mailing_list_file.h"
#include "addressing/nicknames.h"
#include "common/fault_plan.h"
#include "common/retry_pauses.h"
#include "recipient_fixture.h"
#include "store/record_ops.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Tests plant raw bytes on the host side of the mailbox and then call the book and list functions
// by their network names, or the other way round. Neither side is thus checked only against
// itself, and damage the functions would never write can still be set up.
class AddressBookFiles : public ::testing::Test {
protected:
    std::filesystem::path book() const { return net.mailbox / "ZRNICK.DAT"; }

    // Reads past the code under test. A file that cannot be opened gives the same empty result as
    // a file of zero bytes, so tests that care about the difference ask the filesystem directly.
    static Bytes readHost(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // One record as another workstation may have written it: fields as given, byte
    // for byte, the rest zero.
    static Bytes rawRecord(std::string_view nickname, std::string_view description, std::string_view user,
                           std::string_view server) {
        // 145 is the sum of the field widths 9 + 40 + 48 + 48, which puts the fields at offsets 0,
        // 9, 49 and 97.
        Bytes r(145, 0);
        // The cuts allow the full width, not one less, so a nickname of nine characters fills its
        // field and leaves no NUL. MAKENICKNAMERECORD cannot produce such a record, which is why
        // this helper exists beside it.
        AddressingNetwork::put(r, 0, nickname.substr(0, 9));
        AddressingNetwork::put(r, 9, description.substr(0, 40));
        AddressingNetwork::put(r, 49, user.substr(0, 48));
        AddressingNetwork::put(r, 97, server.substr(0, 48));
        return r;
    }
    // Comparing this with file contents works only while the structure has exactly the layout of
    // the file, 145 bytes without padding.
    static Bytes recordBytes(const NICKNAMERECORD& record) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
        return Bytes(p, p + sizeof record);
    }
    // The tail goes behind the last whole record and is meant for a piece shorter than 145 bytes.
    // A longer tail would count as a record itself.
    void writeBook(const std::vector<Bytes>& records, const Bytes& tail = {}) {
        Bytes all;
        for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
        all.insert(all.end(), tail.begin(), tail.end());
        net.writeFile(book(), all);
    }
    // Keeps the order of the file and does not sort, because several tests check at which position
    // a record ended up.
    static std::vector<std::string> nicknames() {
        std::vector<std::string> out;
        for (const NICKNAMERECORD& r : READNICKNAMEBOOK()) out.emplace_back(FIELDTEXT(r.nickname));
        return out;
    }
    // The kind is the plain number kept in the entry: 0, 1 or 2, the values behind RECIPIENT_TO,
    // RECIPIENT_CC and RECIPIENT_BCC.
    static RECIPIENTLIST recipients(const std::vector<std::pair<std::string, std::uint8_t>>& entries) {
        RECIPIENTLIST list;
        for (const auto& [text, kind] : entries) list.push_back(MAKERECIPIENTENTRY(text, kind));
        return list;
    }

    // GoogleTest builds a new fixture object for each test, so no test inherits another's network
    // object through this member.
    AddressingNetwork net;
};
}  // namespace

TEST_F(AddressBookFiles, OnlyWholeRecordsAreReadAndEveryFieldEndsAtItsWidth) {
    EXPECT_TRUE(READNICKNAMEBOOK().empty()) << "a missing book is empty";
    EXPECT_EQ(NICKNAMEBOOKPATH(), "SYS:MAIL\\1A2B\\ZRNICK.DAT");

    // Shorter than one record: no record at all.
    net.writeFile(book(), Bytes(144, 'A'));
    EXPECT_TRUE(READNICKNAMEBOOK().empty());
    NICKNAMERECORD found{};
    EXPECT_FALSE(FINDNICKNAME(std::string(8, 'A'), found));

    // A record without a NUL in any field, a plain one, then a torn piece that holds
    // a nickname of its own.
    const Bytes noNuls(145, 'Q');
    // The torn piece is cut at 100 bytes: it holds the nickname, the description and the whole
    // user field, which ends at 97, and three bytes of the server. The file has 2 * 145 + 100 =
    // 390 bytes, which must give two records and not a third one named TORN.
    const Bytes eve = rawRecord("TORN", "", "EVE", "HQ");
    writeBook({noNuls, rawRecord("BOSS", "first", "KSMITH", "HQ")}, Bytes(eve.begin(), eve.begin() + 100));
    const std::vector<NICKNAMERECORD> records = READNICKNAMEBOOK();
    ASSERT_EQ(records.size(), 2u);
    // With no NUL in all 145 bytes, only the field width can end the text. A reader that looked
    // for a NUL alone would run on through the following fields and into the BOSS record.
    EXPECT_EQ(FIELDTEXT(records[0].nickname), std::string(9, 'Q'));
    EXPECT_EQ(FIELDTEXT(records[0].description), std::string(40, 'Q'));
    EXPECT_EQ(FIELDTEXT(records[0].user), std::string(48, 'Q'));
    EXPECT_EQ(FIELDTEXT(records[0].server), std::string(48, 'Q'));
    EXPECT_EQ(FIELDTEXT(records[1].user), "KSMITH");

    // The same reader answers the lookups: the first record for the dialogs, the
    // last for an address typed.
    const Bytes last = rawRecord("BOSS", "torn", "EVE", "HQ");
    writeBook({rawRecord("BOSS", "first", "KSMITH", "HQ"), rawRecord("boss", "second", "MJONES", "HQ")},
              Bytes(last.begin(), last.begin() + 144));
    // The lookup ignores case and stops at the first match, so "Boss" finds the record of KSMITH
    // although "boss" follows it.
    ASSERT_TRUE(FINDNICKNAME("Boss", found));
    EXPECT_EQ(FIELDTEXT(found.description), "first");
    std::string expansion;
    CHECKFORNICKNAME("BOSS", "MAIN", expansion);
    EXPECT_EQ(expansion, "MJONES @ HQ") << "the torn third record is no record";
    // An empty name must not match, not even a record whose nickname field is empty, or a blank
    // input would pick some arbitrary entry.
    EXPECT_FALSE(FINDNICKNAME("", found));
    EXPECT_FALSE(FINDNICKNAME("NOBODY", found));
}

TEST_F(AddressBookFiles, ARecordIsBuiltFromWhatWasTypedCutToItsFields) {
    struct Case { std::string name, description, address, nickname, user, server; };
    // The nickname is put in capitals and ends at a blank, tab, dot or @, and at eight characters;
    // a leading blank therefore gives an empty one. An address without a server gets MAIN. In the
    // last row 60 characters without a separator become a user of 47 and a server of 12, so the
    // one character between them is dropped.
    const Case cases[] = {
        {"bob smith", "Bob Smith", "BSMITH", "BOB", "BSMITH", "MAIN"},
        {"Bob@Sales", "", "joe @ hq", "BOB", "joe", "hq"},
        {"a.b", "", "JOE HQ", "A", "JOE", "HQ"},
        {"tab\tbed", "", "  JOE@HQ (Joe)", "TAB", "JOE", "HQ"},
        {"abcdefghijk", std::string(50, 'd'), "JOE", "ABCDEFGH", "JOE", "MAIN"},
        {" lead", "", "", "", "", ""},
        {"x", "", std::string(60, 'U'), "X", std::string(47, 'U'), std::string(12, 'U')},
    };
    for (const Case& c : cases) {
        const NICKNAMERECORD r = MAKENICKNAMERECORD(c.name, c.description, c.address);
        EXPECT_EQ(FIELDTEXT(r.nickname), c.nickname) << c.name;
        // 39 and not 40, since the last byte of the 40-byte field is kept for the NUL.
        EXPECT_EQ(FIELDTEXT(r.description), c.description.substr(0, 39)) << c.name;
        EXPECT_EQ(FIELDTEXT(r.user), c.user) << c.name;
        EXPECT_EQ(FIELDTEXT(r.server), c.server) << c.name;
        // Built in a zero-filled buffer: each field NUL-terminated, nothing after it.
        const Bytes bytes = recordBytes(r);
        // The fifth value is the end of the record, so that field f always spans starts[f] up to
        // starts[f + 1], the last field included.
        const std::size_t starts[] = {0, 9, 49, 97, 145};
        for (std::size_t f = 0; f < 4; ++f) {
            std::size_t i = starts[f];
            while (i < starts[f + 1] && bytes[i] != 0) ++i;
            // Stops the test if a field has no NUL, because the loop after it checks the bytes
            // from that NUL to the end of the field. Leftover bytes there would be stored in the
            // book along with the text.
            ASSERT_LT(i, starts[f + 1]) << c.name << ": field " << f << " has no NUL";
            for (; i < starts[f + 1]; ++i) EXPECT_EQ(bytes[i], 0) << c.name << ": byte " << i;
        }
    }
}

TEST_F(AddressBookFiles, SavingCreatesTheBookAppendsAndRewritesTheMatchInPlace) {
    // The preset text shows whether the argument was written to: an append must leave it alone,
    // and only an overwritten record reports its old nickname.
    std::string replaced = "stale";
    const NICKNAMERECORD bob = MAKENICKNAMERECORD("BOB", "Bob", "BSMITH");
    EXPECT_EQ(SAVENICKNAME(bob, "", &replaced), NicknameSave::Appended);
    EXPECT_EQ(replaced, "stale") << "nothing was overwritten";
    EXPECT_EQ(readHost(book()), recordBytes(bob)) << "a missing book is created with the record alone";
    ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("ANN", "Ann", "AJONES @ HQ"), ""), NicknameSave::Appended);
    ASSERT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("CAROL", "Carol", "CAROL"), ""), NicknameSave::Appended);
    ASSERT_EQ(std::filesystem::file_size(book()), 3u * 145);

    // The nickname again, in any case: overwritten where it stands.
    const NICKNAMERECORD annNew = MAKENICKNAMERECORD("ann", "Ann again", "ANNIE @ HQ");
    // The reported name is the one that stood in the file, as stored, not the one passed in. The
    // whole record is replaced, address included, and not just the description.
    EXPECT_EQ(SAVENICKNAME(annNew, "", &replaced), NicknameSave::Replaced);
    EXPECT_EQ(replaced, "ANN");
    // Modified from BOB into BOBBY: BOB's record becomes BOBBY's, in its place.
    const NICKNAMERECORD bobby = MAKENICKNAMERECORD("BOBBY", "Bobby", "BSMITH");
    // The second argument is the nickname the entry had before it was edited. It decides which
    // record is overwritten; looking for BOBBY alone would find nothing and append, leaving the
    // old BOB beside it.
    EXPECT_EQ(SAVENICKNAME(bobby, "bob", &replaced), NicknameSave::Replaced);
    EXPECT_EQ(replaced, "BOB");
    EXPECT_EQ(std::filesystem::file_size(book()), 3u * 145) << "the book did not grow";
    EXPECT_EQ(nicknames(), (std::vector<std::string>{"BOBBY", "ANN", "CAROL"}));
    const Bytes bytes = readHost(book());
    // Bytes 0 to 144 are the first record and 145 to 289 the second, so these two lines also prove
    // that neither rewrite spilled into its neighbour.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 145), recordBytes(bobby));
    EXPECT_EQ(Bytes(bytes.begin() + 145, bytes.begin() + 290), recordBytes(annNew));

    // A former nickname no longer in the book: a new entry, unless its own name is.
    EXPECT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("DAVE", "", "DAVE"), "GONE"), NicknameSave::Appended);
    EXPECT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("CAROL", "C", "CAROL"), "GONE", &replaced), NicknameSave::Replaced);
    EXPECT_EQ(replaced, "CAROL");
    EXPECT_EQ(nicknames(), (std::vector<std::string>{"BOBBY", "ANN", "CAROL", "DAVE"}));
}

TEST_F(AddressBookFiles, ARecordAddedToATornBookTakesThePlaceOfTheTornPiece) {
    // The book has 145 + 60 = 205 bytes. A new record must start at 145, the end of the last whole
    // one; written at 205 it would lie across record boundaries, and the reader would take the
    // torn bytes for its beginning.
    writeBook({rawRecord("ANN", "", "ANN", "MAIN")}, Bytes(60, 'T'));
    const NICKNAMERECORD bob = MAKENICKNAMERECORD("BOB", "", "BOB");
    ASSERT_EQ(SAVENICKNAME(bob, ""), NicknameSave::Appended);
    EXPECT_EQ(std::filesystem::file_size(book()), 2u * 145);
    EXPECT_EQ(nicknames(), (std::vector<std::string>{"ANN", "BOB"}));
}

TEST_F(AddressBookFiles, DeletingClosesUpOneRecordAndAMissingEntryChangesNothing) {
    // Two records share the nickname ANN but differ in description and address, so the result
    // shows which of them went.
    const std::vector<Bytes> four = {rawRecord("ANN", "1", "ANN", "MAIN"), rawRecord("BOB", "2", "BOB", "MAIN"),
                                     rawRecord("ANN", "3", "ANNIE", "HQ"), rawRecord("CAROL", "4", "CAROL", "MAIN")};
    writeBook(four);
    EXPECT_EQ(DELETENICKNAME("ann"), NicknameDelete::Deleted);
    Bytes closedUp;
    // Expected are records 2, 3 and 4, byte for byte and in their old order. Order matters because
    // duplicates are resolved by position.
    for (std::size_t i : {1, 2, 3}) closedUp.insert(closedUp.end(), four[i].begin(), four[i].end());
    EXPECT_EQ(readHost(book()), closedUp) << "the first ANN only; the later records moved up in order";
    // Nothing follows the last record, so here the book only gets shorter, without any record
    // moving up.
    EXPECT_EQ(DELETENICKNAME("CAROL"), NicknameDelete::Deleted) << "the last record";
    EXPECT_EQ(nicknames(), (std::vector<std::string>{"BOB", "ANN"}));

    // Another workstation shortened the book meanwhile: the entry a list still shows
    // is gone, and nothing else is removed in its stead.
    const Bytes before = readHost(book());
    EXPECT_EQ(DELETENICKNAME("CAROL"), NicknameDelete::NotFound);
    EXPECT_EQ(DELETENICKNAME(""), NicknameDelete::NotFound);
    EXPECT_EQ(readHost(book()), before);
    // Its nickname only in a torn piece at the end: no record, nothing removed.
    const Bytes dave = rawRecord("DAVE", "", "DAVE", "MAIN");
    writeBook({rawRecord("BOB", "", "BOB", "MAIN")}, Bytes(dave.begin(), dave.begin() + 100));
    const Bytes torn = readHost(book());
    EXPECT_EQ(DELETENICKNAME("DAVE"), NicknameDelete::NotFound);
    EXPECT_EQ(readHost(book()), torn);

    writeBook({rawRecord("ONLY", "", "ONE", "MAIN")});
    EXPECT_EQ(DELETENICKNAME("ONLY"), NicknameDelete::Deleted);
    EXPECT_EQ(std::filesystem::file_size(book()), 0u) << "deleting the only record leaves an empty book";
    std::filesystem::remove(book());
    EXPECT_EQ(DELETENICKNAME("ONLY"), NicknameDelete::NotFound) << "no book";
    // Looking for an entry to delete must not create the book, unlike a save.
    EXPECT_FALSE(std::filesystem::exists(book()));
}

TEST_F(AddressBookFiles, ABookHeldByAnotherWriterIsBusyAfterABoundedRetryAndStaysAsItWas) {
    writeBook({rawRecord("ANN", "", "ANN", "MAIN"), rawRecord("BOB", "", "BOB", "MAIN")});
    const Bytes before = readHost(book());
    DosFile holder;
    // Holds the book through the same call that opens a file for update, so a save or delete that
    // wants to write is turned away until the holder closes it.
    ASSERT_EQ(OPENFOLDERFORUPDATE(NICKNAMEBOOKPATH(), holder), 1);
    CountedRetryPauses pauses;
    EXPECT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("ANN", "", "X"), ""), NicknameSave::Busy);
    // Pauses lie between attempts, so n attempts make n - 1 pauses. The count is checked before
    // the delete, which would add pauses of its own.
    EXPECT_EQ(pauses.count, FOLDER_UPDATE_ATTEMPTS - 1);
    EXPECT_EQ(DELETENICKNAME("ANN"), NicknameDelete::Busy);
    EXPECT_EQ(readHost(book()), before);
    EXPECT_EQ(nicknames().size(), 2u) << "readers are never kept out";

    // Let go of during the retry: the save goes through then.
    pauses.count = 0;
    // Closes the holder in the third pause, so the attempt after it gets the book. This needs a
    // limit of at least four attempts.
    pauses.onPause = [&](int n) {
        if (n == 3) holder.close();
    };
    EXPECT_EQ(SAVENICKNAME(MAKENICKNAMERECORD("CAROL", "", "CAROL"), ""), NicknameSave::Appended);
    EXPECT_EQ(pauses.count, 3);
}

// Every write of a save or a delete failing in every way in turn: the book is then
// as it was, or (for a fault that did not stop the operation) as it should be.
TEST_F(AddressBookFiles, AFailingDiskLeavesTheBookAsItWasOrDone) {
    const std::vector<Bytes> two = {rawRecord("ANN", "", "ANN", "MAIN"), rawRecord("BOB", "", "BOB", "MAIN")};
    Bytes old;
    // Runs before the operation and puts the two records back, since an earlier run may have
    // changed the book. It also renews the bytes that the checks compare with.
    const auto fresh = [&] {
        writeBook(two);
        old = readHost(book());
    };
    const NICKNAMERECORD carol = MAKENICKNAMERECORD("CAROL", "", "CAROL");
    const NICKNAMERECORD annNew = MAKENICKNAMERECORD("ANN", "new", "ANNIE");

    WALKFAULTS("append", fresh, [&] { return static_cast<int>(SAVENICKNAME(carol, "")); },
               [&](int result, const FaultPlan&) {
                   Bytes done = old;
                   const Bytes r = recordBytes(carol);
                   done.insert(done.end(), r.begin(), r.end());
                   // The reported result picks the expected contents. A save that claims success
                   // over an unfinished book fails here, and so does one that reports an error
                   // after the record has already gone in.
                   if (result == static_cast<int>(NicknameSave::Appended)) EXPECT_EQ(readHost(book()), done);
                   else EXPECT_EQ(readHost(book()), old) << "result " << result;
               });
    WALKFAULTS("rewrite", fresh, [&] { return static_cast<int>(SAVENICKNAME(annNew, "")); },
               [&](int result, const FaultPlan&) {
                   // ANN is the first record, so the new bytes come first and BOB must follow
                   // untouched. A half-written record would match neither the old nor the new
                   // contents.
                   Bytes done = recordBytes(annNew);
                   done.insert(done.end(), two[1].begin(), two[1].end());
                   if (result == static_cast<int>(NicknameSave::Replaced)) EXPECT_EQ(readHost(book()), done);
                   else EXPECT_EQ(readHost(book()), old) << "result " << result;
               });
    // The two deletes work differently: removing ANN has to move BOB up before the file is cut,
    // while removing BOB only cuts it. Both must hold under every fault.
    for (const char* gone : {"ANN", "BOB"}) {
        WALKFAULTS(gone, fresh, [&] { return static_cast<int>(DELETENICKNAME(gone)); },
                   [&](int result, const FaultPlan&) {
                       const Bytes& kept = std::string_view(gone) == "ANN" ? two[1] : two[0];
                       if (result == static_cast<int>(NicknameDelete::Deleted)) EXPECT_EQ(readHost(book()), kept);
                       else EXPECT_EQ(readHost(book()), old) << "result " << result;
                   });
    }
    // A book that is not there yet: created empty, then the record; a failure leaves
    // no book or an empty one, never a torn record.
    WALKFAULTS("first", [&] { std::filesystem::remove(book()); },
               [&] { return static_cast<int>(SAVENICKNAME(carol, "")); },
               [&](int result, const FaultPlan&) {
                   if (result == static_cast<int>(NicknameSave::Appended)) {
                       EXPECT_EQ(readHost(book()), recordBytes(carol));
                   } else {
                       // Existence is asked first, because file_size throws for a path that is not
                       // there.
                       EXPECT_TRUE(!std::filesystem::exists(book()) || std::filesystem::file_size(book()) == 0);
                       EXPECT_NE(result, static_cast<int>(NicknameSave::Replaced));
                   }
               });
}

// ---- mailing lists --------------------------------------------------------------

TEST_F(AddressBookFiles, AListOfOneRecipientOfEachKindIsThreeMembersAfterItsDescription) {
    const RECIPIENTLIST three = recipients({{"ANN", 0}, {"BOB @ HQ", 1}, {"carol @ main", 2}});
    ASSERT_EQ(WRITEMAILINGLIST("TEAM", "The team", three), 1);
    const Bytes bytes = readHost(net.mailbox / "TEAM.LST");
    // A list is 41 bytes of description, 40 characters and a NUL, followed by 98 bytes for each
    // member: 41 + 3 * 98 = 335.
    ASSERT_EQ(bytes.size(), 41u + 3 * 98);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "The team");
    // The kind is byte 48 of a member. For the three members that is offset 89, 187 and 285 in the
    // file.
    EXPECT_EQ(bytes[41 + 48], 0);
    EXPECT_EQ(bytes[41 + 98 + 48], 1);
    EXPECT_EQ(bytes[41 + 2 * 98 + 48], 2);
    // Every member names its server, the current mail server's name included.
    std::vector<std::string> members;
    // Reading back shows what was stored: ANN was given without a server and returns as ANN @
    // MAIN, while carol keeps her small letters. The list itself is found in any case.
    ASSERT_EQ(READMAILINGLIST("team", [&](const MAILINGLISTMEMBER& m) {
                  members.push_back(MAILINGLISTMEMBERADDRESS(m) + "/" + std::to_string(MAILINGLISTMEMBERKIND(m)));
                  return true;
              }),
              1);
    EXPECT_EQ(members, (std::vector<std::string>{"ANN @ MAIN/0", "BOB @ HQ/1", "carol @ main/2"}));
    std::string description;
    GETMAILLISTDESCRIPTION("SYS:MAIL\\1A2B\\TEAM.LST", description);
    EXPECT_EQ(description, "The team");
    EXPECT_TRUE(MAILINGLISTEXISTS("Team"));

    // Saved again under its name: replaced whole. With no members it is 41 bytes.
    ASSERT_EQ(WRITEMAILINGLIST("TEAM", std::string(60, 'D'), {}), 1);
    EXPECT_EQ(std::filesystem::file_size(net.mailbox / "TEAM.LST"), 41u);
    EXPECT_EQ(readHost(net.mailbox / "TEAM.LST")[40], 0) << "a description of 40 characters at most";
}

TEST_F(AddressBookFiles, ADescriptionIsShownOnlyForFilesOfFiftyBytesCutAtItsNulAndForty) {
    struct Case { std::size_t size; std::string text; std::string shown; };
    // The limit lies between 49 and 50 bytes. A list without members has 41, so its description is
    // in the file but not shown. The row of 139 bytes, a header and one member, has a non-zero
    // byte where the NUL belongs, and the text still ends at 40.
    const Case cases[] = {
        {49, "Short file", ""},
        {41, "No members", ""},
        {50, "Fifty", "Fifty"},
        {139, std::string(41, 'X'), std::string(40, 'X')},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        Bytes bytes(c.size, 0);
        // The shorter length wins, so that a text longer than the file cannot write past the
        // buffer.
        std::copy_n(c.text.begin(), std::min(c.text.size(), c.size), bytes.begin());
        net.writeFile(net.mailbox / "D.LST", bytes);
        // The preset text must be gone afterwards: a file that is too short, or not there at all,
        // clears the result instead of leaving the previous list's description on show.
        std::string description = "stale";
        GETMAILLISTDESCRIPTION("SYS:MAIL\\1A2B\\D.LST", description);
        EXPECT_EQ(description, c.shown) << c.size;
    }
    std::string description = "stale";
    GETMAILLISTDESCRIPTION("SYS:MAIL\\1A2B\\NONE.LST", description);
    EXPECT_EQ(description, "");
}

TEST_F(AddressBookFiles, TheListOfListsHoldsThePlainNamesWithTheirDescriptions) {
    ASSERT_EQ(WRITEMAILINGLIST("TEAM", "The team", recipients({{"ANN", 0}})), 1);
    ASSERT_EQ(WRITEMAILINGLIST("EMPTY", "Nobody", {}), 1);
    // Files no list name could have made.
    net.writeFile(net.mailbox / "TOOLONGNAME.LST", Bytes(139, 'x'));
    // All three files have 139 bytes, enough to show a description, so only their names keep them
    // out: eleven characters, a blank, and another extension.
    net.writeFile(net.mailbox / "A B.LST", Bytes(139, 'x'));
    net.writeFile(net.mailbox / "OTHER.TXT", Bytes(139, 'x'));
    std::vector<std::string> lines;
    for (const MailingListFile& l : LISTMAILINGLISTS()) lines.push_back(l.name + "/" + l.description);
    // A directory gives its files in no fixed order, so the lines are sorted before they are
    // compared. EMPTY has no text after the slash because its 41 bytes are below the limit of 50.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"EMPTY/", "TEAM/The team"}));

    // Deleting gives 1 for a file removed and 0 for one that was not there; -1 is kept for names
    // that are refused.
    EXPECT_EQ(DELETEMAILINGLIST("team"), 1);
    EXPECT_FALSE(MAILINGLISTEXISTS("TEAM"));
    EXPECT_EQ(DELETEMAILINGLIST("TEAM"), 0) << "no longer there";
}

TEST_F(AddressBookFiles, AListNameThatIsNoPlainFileOfTheMailboxTouchesNothing) {
    // Files such a name would reach if it were used as it stands.
    net.writeListAt(net.mailbox.parent_path() / "OUT.LST", {{"MALLORY", 0, "MAIN"}});
    net.writeListAt(net.mailbox / "OUT.LST", {{"ANN", 0, "MAIN"}});
    struct Case { std::string name; bool ok; };
    // Refused are paths and volume or drive prefixes, more than eight characters, blanks and dots,
    // DOS device names in any case, wildcards and control characters. The name with a NUL inside
    // is built with its length, 3, because a plain literal would end at "A" and pass as valid.
    const Case cases[] = {
        {"..\\OUT", false}, {"../OUT", false}, {"..", false}, {"SYS:OUT", false}, {"C:OUT", false},
        {"A/B", false}, {"\\OUT", false}, {"", false}, {"NINECHARS", false}, {"A B", false}, {"A.B", false},
        {"CON", false}, {"nul", false}, {"Lpt1", false}, {"COM1", false}, {"clock$", false},
        {"A*", false}, {"A?", false}, {"A|B", false}, {"A\x01", false}, {std::string("A\0B", 3), false},
        {"OUT", true}, {"out", true}, {"A-B_C", true}, {"$MONEY", true}, {"{X}~!#", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VALIDLISTNAME(c.name), c.ok) << c.name;
        // Valid names stop here. OUT among them would otherwise be overwritten and deleted by the
        // calls below, and the checks after the loop count on that file.
        if (c.ok) continue;
        std::string path = "stale";
        EXPECT_FALSE(MAILINGLISTPATH(c.name, path)) << c.name;
        // The path is cleared as well as refused, so a caller that ignores the result does not go
        // on with the path of an earlier list.
        EXPECT_TRUE(path.empty()) << c.name;
        EXPECT_EQ(READMAILINGLIST(c.name, [](const MAILINGLISTMEMBER&) { return true; }), -1) << c.name;
        EXPECT_FALSE(MAILINGLISTEXISTS(c.name)) << c.name;
        EXPECT_EQ(WRITEMAILINGLIST(c.name, "evil", recipients({{"EVE", 0}})), -1) << c.name;
        EXPECT_EQ(DELETEMAILINGLIST(c.name), -1) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(net.mailbox.parent_path() / "OUT.LST"));
    // 41 + 98 = 139 bytes is the list with ANN alone, the size it was planted with.
    EXPECT_EQ(std::filesystem::file_size(net.mailbox / "OUT.LST"), 41u + 98);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(net.mailbox)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "nothing was written into the mailbox";
}

TEST_F(AddressBookFiles, AFailingDiskLeavesTheOldListOrTheNewOneWhole) {
    const RECIPIENTLIST oldMembers = recipients({{"ANN", 0}, {"BOB", 1}});
    const RECIPIENTLIST newMembers = recipients({{"CAROL", 2}});
    Bytes old, made;
    // Writes the new contents once without faults to learn the exact bytes expected. The name is
    // not part of the file, so NEW.LST can serve as the model for TEAM.LST; it is removed again
    // because the check below counts the files in the mailbox.
    ASSERT_EQ(WRITEMAILINGLIST("NEW", "new", newMembers), 1);
    made = readHost(net.mailbox / "NEW.LST");
    std::filesystem::remove(net.mailbox / "NEW.LST");
    WALKFAULTS("list",
               [&] {
                   // A failing ASSERT leaves only this lambda, not the test, so the old bytes
                   // would then stay those of the run before.
                   ASSERT_EQ(WRITEMAILINGLIST("TEAM", "old", oldMembers), 1);
                   old = readHost(net.mailbox / "TEAM.LST");
               },
               [&] { return WRITEMAILINGLIST("TEAM", "new", newMembers); },
               [&](int result, const FaultPlan&) {
                   // Only the result 1 may go with the new list. Any other result has to leave the
                   // two old members, readable and complete.
                   EXPECT_EQ(readHost(net.mailbox / "TEAM.LST"), result == 1 ? made : old);
                   std::size_t files = 0;
                   for (const auto& e : std::filesystem::directory_iterator(net.mailbox)) files += e.is_regular_file();
                   EXPECT_EQ(files, 1u) << "no new file left behind";
               });
}
