// nw: the network's own tool. Administration works on the network's files; logins,
// attachments, drive mappings and broadcasts go through this workstation's shell,
// the same one the mail program loads.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "netware/bindery.h"
#include "netware/file_servers.h"
#include "netware/netware_call.h"
#include "nw_admin.h"
#include "nw_client.h"
#include "nw_tool.h"
#include "platform/dos/dos_file.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_host.h"
#include "platform/nwshell/nw_queue.h"
#include "platform/nwshell/nw_shell.h"

using namespace nwlayout;
using nwtool::Context;
using nwbind::recordName;
using nwtool::fail;
using nwtool::codeText;

namespace nwtool {
// Runs the nw command line. main settles the network root, finds the command in kCommands, parses
// what follows into Args and calls the handler, whose result is the exit code. Administration
// handlers mostly work through an Admin opened for one server, while the queue commands use the
// network's files directly. Workstation handlers first load the shell and then read or change its
// state, which main unloads after they return. Printing runs through several of them: capture ties
// a port to a queue, print writes a job, and pserver feeds ready jobs to a command.
void fail(const std::string& message) { std::fprintf(stderr, "nw: %s\n", message.c_str()); }

// Must succeed before a handler uses NWCURRENTSHELL or the nwc calls. It reports its own failure,
// so callers just return kFailed.
bool loadShell(const Context& ctx) {
    if (NWSTARTSHELL(ctx.root, ctx.station.empty() ? NWDEFAULTSTATION() : ctx.station)) return true;
    fail("cannot load the shell of workstation " + (ctx.station.empty() ? NWDEFAULTSTATION() : ctx.station) +
         " in " + ctx.root);
    return false;
}
// Needs a loaded shell and a printer number from 1 to 3, since it indexes the capture tables with
// printer - 1 unchecked. The queue is looked up before any state changes, so a failure leaves an
// earlier capture as it was. An empty queue name captures the port without a queue.
bool capturePrinter(int printer, const std::string& server, const std::string& queue, uint8_t printFlags,
                    std::string& error) {
    NwShell* shell = NWCURRENTSHELL();
    uint32_t queueId = 0;
    if (!queue.empty()) {
        int slot = -1;
        // Attached isn't enough: the slot must have a login too. Names are compared without regard
        // to case, and the first match ends the search.
        for (int i = 0; i < kStationSlots && slot < 0; ++i)
            if (shell->state().slots[i].attached &&
                nwbind::equalNoCase(recordName(shell->state().slots[i].server, kMaxName), server) &&
                !shell->loginNameOf(i).empty())
                slot = i;
        if (slot < 0) {
            error = "not logged in to " + server;
            return false;
        }
        // Asked of the server, which may be one reached over TCP.
        if (nwc::objectId(slot + 1, kTypePrintQueue, queue, queueId) != 0) {
            error = "no print queue " + queue + " on " + server;
            return false;
        }
    }
    // From here on nothing can fail, so the former settings may be overwritten.
    auto& st = shell->state();
    uint8_t* f = st.captureFlags[printer - 1];
    std::memset(f, 0, 64);
    f[kCapturePrintFlags] = printFlags;
    f[2] = 8;                                     // tab size
    f[4] = 1;                                     // copies
    f[21] = static_cast<uint8_t>(printer - 1);    // local printer
    f[53] = static_cast<uint8_t>(shell->defaultSlot() + 1);
    if (queueId) {
        f[55] = 1;  // print queue flag; the queue ID in high-low order
        // The highest byte goes first whatever the machine's own byte order: an ID of 0x12345678
        // is stored as 12 34 56 78 in f[57] to f[60].
        for (int i = 0; i < 4; ++i) f[57 + i] = static_cast<uint8_t>(queueId >> (24 - 8 * i));
    }
    CaptureQueue& cq = st.captureQueue[printer - 1];
    // Emptied first so that nothing of an earlier capture remains in the record.
    cq = CaptureQueue{};
    nwbind::setField(cq.server, server);
    nwbind::setField(cq.queue, queue);
    cq.queueId = queueId;
    // Set last, when the flags and the queue record are complete.
    f[kCaptureLptCaptured] = 0xFF;
    return true;
}

// Needs a loaded shell and a printer from 1 to 3, as capturePrinter does. The captured mark goes
// first, then the flags and the queue it pointed to. Releasing a port that wasn't captured does no
// harm.
void releaseCapture(int printer) {
    auto& st = NWCURRENTSHELL()->state();
    st.captureFlags[printer - 1][kCaptureLptCaptured] = 0;
    std::memset(st.captureFlags[printer - 1], 0, 64);
    st.captureQueue[printer - 1] = CaptureQueue{};
}

// Runs the command through the system's shell with the bytes on its standard input. The result is
// true when the whole text was taken and the command ended with status 0, which is what pserver
// needs to know before it removes a job.
bool pipeTo(const std::string& command, const std::string& bytes) {
    // Our own buffered output goes out first, so that it stands ahead of anything the command
    // prints.
    std::fflush(nullptr);
#ifndef _WIN32
    // A command that stops reading early fails the job rather than ending the server.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    FILE* p = _popen(command.c_str(), "wb");
#else
    FILE* p = popen(command.c_str(), "w");
#endif
    if (!p) return false;
    // Empty data counts as written, since fwrite returns 0 for 0 bytes. The command still runs and
    // its status decides.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), p) == bytes.size();
#ifdef _WIN32
    const int status = _pclose(p);
#else
    // Called after a short write too: it ends the command's input, waits for the command and frees
    // the stream.
    const int status = pclose(p);
#endif
    return written && status == 0;
}
}  // namespace nwtool

namespace {

// The exit codes of the tool: done, tried but failed, and a command line that makes no sense.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

// What parse makes of the words after the command. An option given twice keeps its last value.
// Names aren't checked here, so an option that a handler doesn't ask for has no effect in it.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
    bool has(const std::string& o) const { return options.count(o) != 0; }
    // Returns an empty string both for a missing option and for one without a value. Use has where
    // the difference matters.
    std::string get(const std::string& o) const {
        auto it = options.find(o);
        return it == options.end() ? std::string() : it->second;
    }
};

// Options that take a value; everything else starting with "--" is a flag.
bool takesValue(const std::string& o) {
    // An option that takes a value must be listed here. Otherwise parse treats it as a flag and
    // its value becomes a positional argument, which upsets the handlers' counts.
    static const char* const valued[] = {"--full-name", "--type", "--segment", "--text", "--hex", "--timeout",
                                         "--count", "--iterations", "--queue", "--to", "--port", "--as"};
    for (const char* v : valued)
        if (o == v) return true;
    return false;
}

// Splits words into options and positional arguments, in any order. A lone "--" or a word with a
// single dash, such as -x, counts as positional.
bool parse(const std::vector<std::string>& in, Args& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& a = in[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                // Split at the first equals sign, so the value may hold others: --to=a=b gives the
                // option --to the value a=b. This form works for flags as well.
                out.options[a.substr(0, eq)] = a.substr(eq + 1);
            } else if (takesValue(a)) {
                if (i + 1 >= in.size()) {
                    fail(a + " needs a value");
                    return false;
                }
                // The next word is taken as it is, even when it begins with "--", and the index
                // moves past it so it isn't read again.
                out.options[a] = in[++i];
            } else {
                out.options[a] = "";
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

// Splits at the first slash of either kind and puts both halves in upper case: corp/alice gives
// CORP and ALICE. Without a slash the outputs stay untouched. With one they are set even if a name
// then proves invalid, so use them just when this returns true.
bool splitServerObject(const std::string& s, std::string& server, std::string& object) {
    const std::size_t slash = s.find_first_of("/\\");
    if (slash == std::string::npos) return false;
    server = nwbind::upperName(s.substr(0, slash));
    object = nwbind::upperName(s.substr(slash + 1));
    return nwbind::validObjectName(server) && nwbind::validObjectName(object);
}

// A missing or unreadable property gives an empty name rather than an error, so one object can't
// spoil a listing. strnlen keeps the read inside the 128 bytes when no zero ends the text.
std::string fullNameOf(nwtool::Admin& admin, const nwtool::BinderyObject& o) {
    nwbind::Segment seg{};
    bool more = false;
    if (admin.readSegment(o.name, o.type, "IDENTIFICATION", 1, seg, more) != 0) return {};
    return std::string(reinterpret_cast<const char*>(seg.data()), strnlen(reinterpret_cast<const char*>(seg.data()), 128));
}

// Takes user, group, server or a number. Base 0 lets the number be written as 3 or 0x3, but a
// leading zero makes it octal, so 010 is 8.
uint16_t typeOf(const Args& a, uint16_t fallback) {
    const std::string t = a.get("--type");
    if (t.empty()) return fallback;
    if (t == "user") return kTypeUser;
    if (t == "group") return kTypeGroup;
    if (t == "server") return kTypeFileServer;
    return static_cast<uint16_t>(std::strtoul(t.c_str(), nullptr, 0));
}

// Kept by hand beside kCommands: a new command has to be added in both places to show up here.
// main prints this text to standard error when no command was given, and to standard output when
// help was asked for.
const char* const kHelp =
    "usage: nw [--root DIR] [--station NAME] COMMAND [ARGS]\n"
    "\n"
    "The network root is NWROOT (default ~/.local/share/velantrix/net), the workstation\n"
    "NWSTATION (default the host name). Every command takes --help.\n"
    "\n"
    "Administration:\n"
    "  server add NAME | server list | server start|stop|status\n"
    "  user add SERVER/USER [--full-name TEXT] [--password-stdin | --no-password]\n"
    "  user passwd SERVER/USER [--password-stdin | --no-password]\n"
    "  user del SERVER/USER | user list SERVER\n"
    "  group add SERVER/GROUP [--full-name TEXT] [USER...] | group list SERVER\n"
    "  member add SERVER/GROUP USER... | member del SERVER/GROUP USER...\n"
    "  prop set SERVER/OBJECT PROPERTY (--text TEXT | --hex HEX) [--type T] [--segment N]\n"
    "  prop del SERVER/OBJECT PROPERTY [--type T] | prop show SERVER/OBJECT [--type T]\n"
    "  alias SERVER/USER TO-SERVER/TO-USER\n"
    "  demo [--password-stdin] [--iterations N]\n"
    "\n"
    "Where NWTRANSPORT=tcp and the root has an nwserver.conf, the administration\n"
    "commands go to the server's nwserver, logged in as --as NAME (default NWADMIN,\n"
    "then SUPERVISOR): changes need a supervisor-equivalent, the lists show what the\n"
    "login may read. Its password comes from the terminal, or as the first line of\n"
    "standard input with --password-stdin.\n"
    "--local works on the server's files instead (its own account, on its host).\n"
    "\n"
    "This workstation:\n"
    "  login SERVER/USER [--password-stdin]   attach SERVER   logout [SERVER]   whoami\n"
    "  map [LETTER: [SERVER/]VOLUME:PATH] | map --del LETTER:\n"
    "  capture [LPT1|LPT2|LPT3 [--queue SERVER/QUEUE] [--off] [--no-form-feed] [--banner]]\n"
    "  queue add SERVER/QUEUE | queue list [SERVER] | queue show SERVER/QUEUE\n"
    "  queue delete SERVER/QUEUE JOB | pserver SERVER/QUEUE [--to COMMAND] [--once]\n"
    "  print [--port PORT] [FILE]\n"
    "  send [SERVER/]USER MESSAGE...   listen [--once] [--timeout SECONDS] [--count N]\n";

// The usage texts with a name of their own serve twice, in kCommands for --help and in the
// handler's message for a wrong command line.
const char* const kCaptureUsage =
    "nw capture [LPT1|LPT2|LPT3 [--queue SERVER/QUEUE] [--off] [--no-form-feed] [--banner]]\n"
    "  Shows or sets the printer capture. While captured to a queue, what a program of this\n"
    "  workstation prints to the port becomes a job in the queue; --off releases it.";
const char* const kQueueUsage =
    "nw queue add SERVER/QUEUE | nw queue list [SERVER] | nw queue show SERVER/QUEUE\n"
    "nw queue delete SERVER/QUEUE JOB\n"
    "  Makes a print queue, lists the queues, shows a queue's ready jobs or deletes one.";
const char* const kPserverUsage =
    "nw pserver SERVER/QUEUE [--to COMMAND] [--once]\n"
    "  Hands the queue's ready jobs in order to COMMAND (default lp) on its standard input;\n"
    "  a job leaves the queue only when the command succeeded. --once: until the queue is\n"
    "  empty (or a job failed), then exit.";

const char* const kPrintUsage =
    "nw print [--port LPT1|LPT2|LPT3|PRN] [FILE]\n"
    "  Writes FILE (or standard input) to this workstation's printer port (default LPT1):\n"
    "  a job in the captured queue, or the port itself while it is not captured.";

// One entry of the command table. The usage is printed after "usage: ", so it begins with the
// command itself.
struct Command {
    const char* name;
    const char* usage;
    // Returns kOk, kFailed or kUsage, which main passes on as the exit code. The handler reports
    // its own errors.
    int (*run)(Context&, const Args&);
};

// ---- administration ----------------------------------------------------------

nwtool::AdminChoice choiceOf(const Args& a) {
    nwtool::AdminChoice c;
    c.local = a.has("--local");
    c.as = a.get("--as");
    c.passwordStdin = a.has("--password-stdin");
    return c;
}

// Making a server works on the files of the root whatever the access options say. The listing has
// two sources: the running nwservers where the network is served, and the root's own files
// otherwise.
int serverCmd(Context& ctx, const Args& a) {
    nwnet::Network net(ctx.root);
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    if (verb == "add" && a.positional.size() == 2) {
        const uint8_t cc = net.createServer(a.positional[1]);
        if (cc != nwcc::kOk) {
            fail("server " + nwbind::upperName(a.positional[1]) + ": " + codeText(cc));
            return kFailed;
        }
        std::printf("Created file server %s.\n", nwbind::upperName(a.positional[1]).c_str());
        return kOk;
    }
    if (verb == "list" && a.positional.size() == 1) {
        // Prints the twelve address bytes in groups of 4, 6 and 2, for example
        // 00000001:000000000001:0451. It ends no line, because the served listing may add a
        // remark. A server without an address shows its name alone.
        const auto show = [](const std::string& name, const std::optional<std::array<uint8_t, 12>>& addr) {
            std::printf("%-20s", name.c_str());
            if (addr) {
                std::printf(" %02X%02X%02X%02X:", (*addr)[0], (*addr)[1], (*addr)[2], (*addr)[3]);
                for (int i = 4; i < 10; ++i) std::printf("%02X", (*addr)[i]);
                std::printf(":%02X%02X", (*addr)[10], (*addr)[11]);
            }
        };
        if (nwtool::served(ctx, choiceOf(a))) {
            // The servers of nwserver.conf as their nwservers name themselves.
            std::vector<nwtool::ServedServer> servers;
            std::string error;
            if (!nwtool::servedServers(ctx, servers, error)) {
                fail(error);
                return kFailed;
            }
            for (const auto& s : servers) {
                show(s.name, s.address);
                // The text built for a silent server is a temporary, which lives until printf has
                // returned, so its c_str may be passed here.
                std::printf("%s\n", s.address ? "" : (" (no nwserver answers at " + s.where + ")").c_str());
            }
            return kOk;
        }
        for (const std::string& s : net.servers()) {
            show(s, net.serverAddress(s));
            std::printf("\n");
        }
        return kOk;
    }
    if ((verb == "start" || verb == "stop" || verb == "status") && a.positional.size() == 1)
        return nwtool::serverDaemon(ctx, verb);
    fail("usage: nw server add NAME | nw server list | nw server start|stop|status");
    return kUsage;
}

// The new password of an object, read (twice at a terminal); empty for none.
bool newPassword(const Args& a, std::string& pw) {
    // Cleared at once, so that --no-password returns an empty password whatever the caller's
    // string held.
    pw.clear();
    if (a.has("--no-password")) return true;
    std::string error;
    // The second argument asks for the password twice at a terminal. A login passes false there,
    // since a mistyped one is simply refused.
    if (!nwtool::readPassword(a.has("--password-stdin"), true, pw, error)) {
        fail(error);
        return false;
    }
    return true;
}

// Shared by user add and user passwd. The name must belong to a user object, as the type is fixed.
int setPasswordOf(nwtool::Admin& admin, const Args& a, const std::string& name) {
    std::string pw;
    if (!newPassword(a, pw)) return kFailed;
    const uint8_t cc = admin.setPassword(name, kTypeUser, pw);
    // Wiped before the result is looked at, so that the failing path doesn't keep it either.
    nwhost::secureZero(pw.data(), pw.size());
    if (cc != nwcc::kOk) {
        fail("cannot set the password of " + name + ": " + codeText(cc));
        return kFailed;
    }
    return kOk;
}

// Copies at most 127 of the segment's 128 bytes. The last byte stays zero, so readers find an end
// to the text, and longer text is cut without a message.
nwbind::Segment textSegment(const std::string& text) {
    nwbind::Segment seg{};
    std::memcpy(seg.data(), text.data(), std::min<std::size_t>(text.size(), 127));
    return seg;
}

// A listing's scan ended as it should; otherwise why not, in one line.
bool listed(uint8_t cc) {
    if (cc != nwcc::kOk) fail("the listing failed: " + codeText(cc));
    return cc == nwcc::kOk;
}

// Handles list apart because it takes a server alone. The other verbs take SERVER/USER and share
// the checks before the server is opened.
int userCmd(Context& ctx, const Args& a) {
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    std::string server, user;
    if (verb == "list" && a.positional.size() == 2) {
        const auto admin = nwtool::openAdmin(ctx, a.positional[1], choiceOf(a));
        std::vector<nwtool::BinderyObject> users;
        // The test for a null admin must come first, since the second half uses it.
        if (!admin || !listed(admin->objects(kTypeUser, users))) return kFailed;
        for (const auto& o : users)
            std::printf("%-8s %-20s %s\n", nwnet::hexId(o.id).c_str(), o.name.c_str(), fullNameOf(*admin, o).c_str());
        return kOk;
    }
    if (a.positional.size() != 2 || !splitServerObject(a.positional[1], server, user) ||
        (verb != "add" && verb != "passwd" && verb != "del")) {
        fail("usage: nw user add|passwd|del SERVER/USER, nw user list SERVER");
        return kUsage;
    }
    // Checked before the server is opened, so that add doesn't create a user whose password could
    // then not be read. Deleting needs no new password.
    if (verb != "del" && !a.has("--password-stdin") && !a.has("--no-password") && !nwtool::stdinIsTerminal()) {
        fail("no terminal to read the password from (use --password-stdin or --no-password)");
        return kFailed;
    }
    // The server's name alone goes in here. The user's name is used on the object returned.
    const auto admin = nwtool::openAdmin(ctx, server, choiceOf(a));
    if (!admin) return kFailed;
    if (verb == "add") {
        uint32_t id = 0;
        const uint8_t cc = admin->createObject(user, kTypeUser, id);
        if (cc != nwcc::kOk) {
            fail("user " + user + " on " + server + ": " + codeText(cc));
            return kFailed;
        }
        if (a.has("--full-name")) admin->writeProperty(user, kTypeUser, "IDENTIFICATION", 1, textSegment(a.get("--full-name")));
        // Takes the new user back when its password can't be read or set. Otherwise an account
        // without the intended password would remain and a second add would find the name in use.
        if (setPasswordOf(*admin, a, user) != kOk) {
            admin->deleteObject(user, kTypeUser);
            return kFailed;
        }
        std::printf("Created user %s on %s, ID %s, mailbox SYS:MAIL\\%s\\.\n", user.c_str(), server.c_str(),
                    nwnet::hexId(id).c_str(), nwnet::hexId(id).c_str());
        return kOk;
    }
    // Uses the same reading and setting as add, but a failure here changes nothing else: the user
    // stays.
    if (verb == "passwd") {
        if (setPasswordOf(*admin, a, user) != kOk) return kFailed;
        std::printf("Password of %s on %s changed.\n", user.c_str(), server.c_str());
        return kOk;
    }
    const uint8_t cc = admin->deleteObject(user, kTypeUser);
    if (cc != nwcc::kOk) {
        fail("cannot delete " + user + " on " + server + ": " + codeText(cc));
        return kFailed;
    }
    // The mailbox directory stays: its mail is not the bindery's to throw away.
    std::printf("Deleted user %s on %s.\n", user.c_str(), server.c_str());
    return kOk;
}

// A group's GROUP_MEMBERS and each user's GROUPS_I'M_IN, as NetWare keeps them both.
int changeMembers(nwtool::Admin& admin, const std::string& group, const std::vector<std::string>& users,
                  std::size_t from, bool add) {
    // One bad name doesn't stop the rest: the loop goes on and the result remembers that something
    // failed. The caller's from skips the words before the first user, so for member add
    // CORP/DEVELOPERS ALICE it is 2.
    int rc = kOk;
    for (std::size_t i = from; i < users.size(); ++i) {
        const std::string user = nwbind::upperName(users[i]);
        uint8_t cc = admin.changeSet(group, kTypeGroup, "GROUP_MEMBERS", user, kTypeUser, add);
        if (cc == nwcc::kOk || !add) {
            // When adding, this runs only after the group has taken the user. When removing, it
            // runs in any case, so a membership recorded on the user's side alone is cleared too.
            const uint8_t back = admin.changeSet(user, kTypeUser, "GROUPS_I'M_IN", group, kTypeGroup, add);
            // The first error is the one reported. A missing object on this second side is no
            // failure, because the group's own set was changed as asked.
            if (cc == nwcc::kOk && back != nwcc::kOk && back != nwcc::kNoSuchObject) cc = back;
        }
        if (cc != nwcc::kOk) {
            // One code covers an unknown user and a user who isn't in the group, so the message
            // names both.
            fail(user + ": " + (cc == nwcc::kNoSuchObject ? std::string("no such user or not a member") : codeText(cc)));
            rc = kFailed;
        }
    }
    return rc;
}

// The listing shows each group with its members indented below it. Adding makes the group first
// and then hands the remaining words to changeMembers.
int groupCmd(Context& ctx, const Args& a) {
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    if (verb == "list" && a.positional.size() == 2) {
        const auto admin = nwtool::openAdmin(ctx, a.positional[1], choiceOf(a));
        std::vector<nwtool::BinderyObject> groups;
        if (!admin || !listed(admin->objects(kTypeGroup, groups))) return kFailed;
        for (const auto& o : groups) {
            std::printf("%-20s %s\n", o.name.c_str(), fullNameOf(*admin, o).c_str());
            // The set holds IDs, so each is turned into a name by the server. An ID that yields no
            // name is left out of the listing.
            for (uint32_t m : nwtool::readSet(*admin, o.name, o.type, "GROUP_MEMBERS"))
                if (const std::string name = admin->nameOf(m); !name.empty()) std::printf("    %s\n", name.c_str());
        }
        return kOk;
    }
    std::string server, group;
    if (verb != "add" || a.positional.size() < 2 || !splitServerObject(a.positional[1], server, group)) {
        fail("usage: nw group add SERVER/GROUP [--full-name TEXT] [USER...], nw group list SERVER");
        return kUsage;
    }
    const auto admin = nwtool::openAdmin(ctx, server, choiceOf(a));
    if (!admin) return kFailed;
    uint32_t id = 0;
    const uint8_t cc = admin->createObject(group, kTypeGroup, id);
    if (cc != nwcc::kOk) {
        fail("group " + group + " on " + server + ": " + codeText(cc));
        return kFailed;
    }
    if (a.has("--full-name")) admin->writeProperty(group, kTypeGroup, "IDENTIFICATION", 1, textSegment(a.get("--full-name")));
    // A member that can't be added doesn't undo the group. The line below is still printed, and
    // the exit code reports the failure, so further members can be put in with member add.
    const int rc = changeMembers(*admin, group, a.positional, 2, true);
    std::printf("Created group %s on %s.\n", group.c_str(), server.c_str());
    return rc;
}

// Needs at least three words: the verb, the group and one user. Both verbs share changeMembers,
// which gets true for add and false for del.
int memberCmd(Context& ctx, const Args& a) {
    std::string server, group;
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    if ((verb != "add" && verb != "del") || a.positional.size() < 3 ||
        !splitServerObject(a.positional[1], server, group)) {
        fail("usage: nw member add|del SERVER/GROUP USER...");
        return kUsage;
    }
    const auto admin = nwtool::openAdmin(ctx, server, choiceOf(a));
    if (!admin) return kFailed;
    return changeMembers(*admin, group, a.positional, 2, verb == "add");
}

// Fills the segment from the front: "01 0A ff" becomes the bytes 01 0A FF. The bytes after them
// aren't touched, so the caller passes a zeroed segment. Spaces may stand anywhere, and empty
// input is accepted and changes nothing.
bool parseHex(const std::string& hex, nwbind::Segment& seg) {
    std::string digits;
    for (char c : hex)
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    // Two digits make a byte, so an odd count can't be right, and 256 digits fill the 128 bytes
    // exactly.
    if (digits.size() % 2 || digits.size() > 256) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string byte = digits.substr(i, 2);
        const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
        // strtoul stops at the first character it can't use. For 0G that is the G, so the pair is
        // refused. Earlier bytes are already in the segment by then, and the caller must drop it.
        if (!end || *end) return false;
        seg[i / 2] = static_cast<uint8_t>(v);
    }
    return true;
}

// A segment as text when it is one, else in hexadecimal; a missing one is empty.
void showSegment(int number, const nwbind::Segment& seg) {
    // Trailing zeros aren't shown, because a segment has a fixed size and doesn't record how much
    // of it was filled.
    std::size_t used = seg.size();
    while (used > 0 && seg[used - 1] == 0) --used;
    const bool text = used > 0 && std::all_of(seg.begin(), seg.begin() + used, [](uint8_t c) {
        return c == 0 || (c >= 0x20 && c < 0x7F);
    });
    std::printf("  %d: ", number);
    // Text must also have no zero inside it. ABC is used up to 3 and ends at 3, so it is quoted.
    // AB, a zero and C are used up to 4 but end at 2, so they print as 41420043.
    if (text && strnlen(reinterpret_cast<const char*>(seg.data()), 128) == used) {
        std::printf("\"%.*s\"", static_cast<int>(used), reinterpret_cast<const char*>(seg.data()));
    } else {
        for (std::size_t i = 0; i < used; ++i) std::printf("%02X", seg[i]);
    }
    std::printf("\n");
}

// Every property of the object the administration may read, each segment up to the last.
bool showProperties(nwtool::Admin& admin, const nwtool::BinderyObject& o) {
    std::vector<nwtool::PropertyName> props;
    // listed has already reported the error when this returns, so the caller adds no message of
    // its own.
    if (!listed(admin.properties(o.name, o.type, props))) return false;
    for (const auto& p : props) {
        std::printf("%s%s\n", p.name.c_str(), (p.flags & kPropSet) ? " (set)" : "");
        bool more = true;
        // Two things end the loop: a segment read with no more after it, or the highest segment
        // number. The second is needed because a gap sets more to true again.
        for (int s = 1; more && s <= kMaxSegments; ++s) {
            nwbind::Segment seg{};
            const uint8_t cc = admin.readSegment(o.name, o.type, p.name, s, seg, more);
            if (cc == nwcc::kNoSuchSegment) {
                more = true;  // a gap: the segments after it are still to come
                // Emptied so that the gap is shown as a numbered line without a value, whatever
                // the failed read left in the buffer.
                seg = nwbind::Segment{};
            } else if (cc != nwcc::kOk) {
                fail(p.name + ": " + codeText(cc));
                return false;
            }
            showSegment(s, seg);
        }
    }
    return true;
}

// The words and the value are checked before the server is opened, so a mistyped set or del costs
// no login.
int propCmd(Context& ctx, const Args& a) {
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    std::string server, object;
    if (a.positional.size() < 2 || !splitServerObject(a.positional[1], server, object)) {
        fail("usage: nw prop set|del|show SERVER/OBJECT ...");
        return kUsage;
    }
    // The object, whose type may be left to the bindery to find.
    std::unique_ptr<nwtool::Admin> admin;
    // Also sets the outer admin, which the code after it goes on using, so it must run before
    // admin is touched. An empty result means that the server couldn't be opened or that it has no
    // such object.
    const auto objectOf = [&]() -> std::optional<nwtool::BinderyObject> {
        if (!(admin = nwtool::openAdmin(ctx, server, choiceOf(a)))) return std::nullopt;
        auto o = admin->find(object, typeOf(a, kTypeWild));
        if (!o) fail("no object " + object + " on " + server);
        return o;
    };
    if (verb == "show" && a.positional.size() == 2) {
        const auto o = objectOf();
        return o && showProperties(*admin, *o) ? kOk : kFailed;
    }
    if (a.positional.size() != 3) {
        fail("usage: nw prop set|del SERVER/OBJECT PROPERTY");
        return kUsage;
    }
    const std::string property = nwbind::upperName(a.positional[2]);
    if (!nwbind::validPropertyName(property)) {
        fail("not a valid property name: " + property);
        return kUsage;
    }
    nwbind::Segment seg{};
    if (verb == "set") {
        // Equal means both or neither was given; exactly one of the two is wanted.
        if (a.has("--text") == a.has("--hex")) {
            fail("usage: nw prop set SERVER/OBJECT PROPERTY (--text TEXT | --hex HEX) [--segment N]");
            return kUsage;
        }
        if (a.has("--text")) {
            const std::string t = a.get("--text");
            // Refused rather than cut as textSegment would do. At 127 characters the last byte is
            // still zero and ends the text.
            if (t.size() > 127) {
                fail("a segment holds 127 characters of text");
                return kUsage;
            }
            std::memcpy(seg.data(), t.data(), t.size());
        } else if (!parseHex(a.get("--hex"), seg)) {
            fail("--hex takes up to 128 bytes as hexadecimal digits");
            return kUsage;
        }
    } else if (verb != "del") {
        fail("usage: nw prop set|del SERVER/OBJECT PROPERTY");
        return kUsage;
    }
    const auto o = objectOf();
    if (!o) return kFailed;
    if (verb == "del") {
        const uint8_t cc = admin->deleteProperty(o->name, o->type, property);
        if (cc != nwcc::kOk) fail(property + ": " + codeText(cc));
        return cc == nwcc::kOk ? kOk : kFailed;
    }
    const int segment = a.has("--segment") ? std::atoi(a.get("--segment").c_str()) : 1;
    // Uses the type of the object found, not the option's, which may have been left out and then
    // stands for a search of any type. Without --segment the first segment is written.
    const uint8_t cc = admin->writeProperty(o->name, o->type, property, segment, seg);
    if (cc != nwcc::kOk) {
        fail(property + " of " + object + ": " + codeText(cc));
        return kFailed;
    }
    return kOk;
}

// Writes the alias on the first user's server and nowhere else. The target's names are checked for
// their form, but its server isn't asked whether the user exists.
int aliasCmd(Context& ctx, const Args& a) {
    std::string server, user, toServer, toUser;
    if (a.positional.size() != 2 || !splitServerObject(a.positional[0], server, user) ||
        !splitServerObject(a.positional[1], toServer, toUser)) {
        fail("usage: nw alias SERVER/USER TO-SERVER/TO-USER");
        return kUsage;
    }
    const auto admin = nwtool::openAdmin(ctx, server, choiceOf(a));
    if (!admin) return kFailed;
    // User name in bytes 0-47, its server's name in bytes 48-127.
    nwbind::Segment seg{};
    // Both copies stop one byte short of their field, 47 of 48 and 79 of 80, so each name is
    // followed by a zero and the user's name can't run into the server's.
    std::memcpy(seg.data(), toUser.data(), std::min<std::size_t>(toUser.size(), 47));
    std::memcpy(seg.data() + 48, toServer.data(), std::min<std::size_t>(toServer.size(), 79));
    const uint8_t cc = admin->writeProperty(user, kTypeUser, "ALIAS", 1, seg);
    if (cc != nwcc::kOk) {
        fail("ALIAS of " + user + ": " + codeText(cc));
        return kFailed;
    }
    std::printf("Mail for %s on %s goes to %s on %s.\n", user.c_str(), server.c_str(), toUser.c_str(),
                toServer.c_str());
    return kOk;
}

// ---- this workstation ----------------------------------------------------------

int loginCmd(Context& ctx, const Args& a) {
    // Both names are needed here, unlike attach, which takes the server alone.
    std::string server, user;
    if (a.positional.size() != 1 || !splitServerObject(a.positional[0], server, user)) {
        fail("usage: nw login SERVER/USER [--password-stdin]");
        return kUsage;
    }
    std::string pw, error;
    // GUEST and other users without a password log in with an empty one.
    if (!a.has("--no-password") && !nwtool::readPassword(a.has("--password-stdin"), false, pw, error)) {
        fail(error);
        return kFailed;
    }
    // The shell is loaded once the password is in hand, so a failed or broken-off entry leaves the
    // workstation as it was.
    if (!nwtool::loadShell(ctx)) return kFailed;
    bool fresh = false;
    // Returns the connection ID, counted from 1, or 0 with the reason in error. It sets fresh when
    // the connection is made by this call, which decides what a failed login undoes.
    const int id = nwc::attach(server, fresh, error);
    if (!id) {
        nwhost::secureZero(pw.data(), pw.size());
        fail("cannot attach to " + server + ": " + error);
        return kFailed;
    }
    const uint8_t cc = nwc::login(id, user, pw);
    nwhost::secureZero(pw.data(), pw.size());
    if (cc != 0) {
        // A connection opened just for this login is given up again. One that was there before
        // stays, as the user had it.
        if (fresh) LOGOUTANDDETACHFROMFILESERVER(static_cast<uint8_t>(id));
        // The same words for whatever code came back, so the message doesn't tell whether the user
        // exists.
        fail("login to " + server + " failed: unknown user or wrong password");
        return kFailed;
    }
    // Done after the login succeeded, so a refused one doesn't move the preferred connection away
    // from where it was.
    SETPREFERREDCONNECTION(static_cast<uint8_t>(id));
    std::printf("Logged in to %s as %s (connection ID %d).\n", server.c_str(), user.c_str(), id);
    return kOk;
}

// Checks the name before loading the shell, and puts it in upper case afterwards for the call and
// the messages.
int attachCmd(Context& ctx, const Args& a) {
    if (a.positional.size() != 1 || !nwbind::validObjectName(a.positional[0])) {
        fail("usage: nw attach SERVER");
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    const std::string server = nwbind::upperName(a.positional[0]);
    bool fresh = false;
    std::string error;
    const int id = nwc::attach(server, fresh, error);
    if (!id) {
        fail("cannot attach to " + server + ": " + error);
        return kFailed;
    }
    std::printf("Attached to %s (connection ID %d).\n", server.c_str(), id);
    return kOk;
}

// With a server's name it leaves that one, without a name every attached slot. Having nothing to
// leave is an error just when a server was named.
int logoutCmd(Context& ctx, const Args& a) {
    if (a.positional.size() > 1) {
        fail("usage: nw logout [SERVER]");
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    NwShell* shell = NWCURRENTSHELL();
    bool any = false;
    for (int i = 0; i < nwc::kSlots; ++i) {
        const auto& s = shell->state().slots[i];
        if (!s.attached) continue;
        // Taken as a string of its own before the call below, because s refers to the slot that
        // the logout changes.
        const std::string name = nwbind::recordName(s.server, 48);
        if (!a.positional.empty() && name != nwbind::upperName(a.positional[0])) continue;
        // Connection IDs count from 1 and slots from 0, so slot 0 is connection 1. The same step
        // of one recurs wherever a slot meets a call.
        LOGOUTANDDETACHFROMFILESERVER(static_cast<uint8_t>(i + 1));
        std::printf("Logged out from %s.\n", name.c_str());
        any = true;
    }
    if (!any && !a.positional.empty()) {
        fail("not attached to " + nwbind::upperName(a.positional[0]));
        return kFailed;
    }
    return kOk;
}

// Lists the attached slots from the shell's state, and asks the servers just for the full names. A
// name that can't be read is left out and the line still appears.
int whoamiCmd(Context& ctx, const Args& a) {
    if (!a.positional.empty()) {
        fail("usage: nw whoami");
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    NwShell* shell = NWCURRENTSHELL();
    auto& st = shell->state();
    std::printf("Workstation %s\n", shell->stationName().c_str());
    bool any = false;
    for (int i = 0; i < nwc::kSlots; ++i) {
        if (!st.slots[i].attached) continue;
        any = true;
        const std::string server = nwbind::recordName(st.slots[i].server, 48);
        const std::string user = shell->loginNameOf(i);
        std::string full;
        if (!user.empty()) {
            // Asked of the server, as a program asks it: its files may be out of reach.
            SavedPreferredConnection saved;
            // The property is read over the preferred connection, so it is pointed at this slot's
            // server for the call. saved is declared before the switch and ends with this block,
            // ahead of the line that prints the preferred mark.
            SETPREFERREDCONNECTION(static_cast<uint8_t>(i + 1));
            std::array<uint8_t, PROPERTY_SEGMENT> value{};
            if (READPROPERTYVALUE(user, kTypeUser, "IDENTIFICATION", 1, value) == 0)
                full.assign(reinterpret_cast<const char*>(value.data()),
                            strnlen(reinterpret_cast<const char*>(value.data()), value.size()));
        }
        std::printf("  %d  %-16s %-16s connection %-3d%s%s%s\n", i + 1, server.c_str(),
                    user.empty() ? "(not logged in)" : user.c_str(), st.slots[i].connection,
                    full.empty() ? "" : ("  " + full).c_str(), st.preferred == i + 1 ? "  [preferred]" : "",
                    st.primary == i + 1 ? "  [primary]" : "");
    }
    if (!any) std::printf("  no connections\n");
    return kOk;
}

// Three uses told apart by the words given: --del with a letter releases, no words at all list,
// and a letter with a path maps.
int mapCmd(Context& ctx, const Args& a) {
    if (!nwtool::loadShell(ctx)) return kFailed;
    NwShell* shell = NWCURRENTSHELL();
    auto& st = shell->state();
    auto letterOf = [](const std::string& s) -> char {
        if (s.size() == 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])))
            return static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        return 0;
    };
    if (a.has("--del")) {
        const char letter = a.positional.size() == 1 ? letterOf(a.positional[0]) : 0;
        if (!letter) {
            fail("usage: nw map --del LETTER:");
            return kUsage;
        }
        if (nwc::unmapDrive(letter) != 0) {
            fail(std::string("drive ") + letter + ": is not mapped");
            return kFailed;
        }
        std::printf("Drive %c: released.\n", letter);
        return kOk;
    }
    if (a.positional.empty()) {
        for (int d = 0; d < 26; ++d) {
            // Drives without this flag aren't listed.
            if (!(st.driveFlag[d] & kDrivePermanent)) continue;
            const int id = st.driveConnection[d];
            // The ID is checked against 1 to 8 before it indexes the slots; 0 or a number out of
            // range shows a question mark.
            const std::string server = id >= 1 && id <= 8 ? nwbind::recordName(st.slots[id - 1].server, 48) : "?";
            std::string path = nwbind::recordName(st.drivePath[d].path, 128);
            const std::size_t slash = path.find('/');
            // The stored path has the volume as its first part: SYS/PUBLIC/BIN becomes
            // SYS:PUBLIC/BIN here and SYS:PUBLIC\BIN after the next line. A volume alone, SYS,
            // becomes SYS: with nothing after it.
            path = slash == std::string::npos ? path + ":" : path.substr(0, slash) + ":" + path.substr(slash + 1);
            std::replace(path.begin(), path.end(), '/', '\\');
            std::printf("Drive %c: = %s/%s\n", 'A' + d, server.c_str(), path.c_str());
        }
        return kOk;
    }
    const char letter = a.positional.size() == 2 ? letterOf(a.positional[0]) : 0;
    if (!letter) {
        fail("usage: nw map LETTER: [SERVER/]VOLUME:PATH");
        return kUsage;
    }
    std::string path = a.positional[1];
    // Used when the path names no server. It falls below 1 when there is no default slot, which is
    // tested further down, after a named server had its chance to replace it.
    int id = shell->defaultSlot() + 1;
    const std::size_t colon = path.find(':'), slash = path.find_first_of("/\\");
    // A slash counts as the end of a server's name just when it stands before the colon.
    // CORP/SYS:PUBLIC names CORP, while the slash in SYS:PUBLIC/BIN belongs to the path.
    if (colon != std::string::npos && slash != std::string::npos && slash < colon) {
        id = nwc::findConnection(path.substr(0, slash));
        if (!id) {
            fail("not attached to " + nwbind::upperName(path.substr(0, slash)));
            return kFailed;
        }
        path = path.substr(slash + 1);
    }
    if (id < 1) {
        fail("no connection to map a drive on");
        return kFailed;
    }
    // The shell makes the mapping and judges the path. One code gets words of its own, since it
    // means that a login is needed first.
    const uint8_t cc = nwc::mapDrive(id, letter, path);
    if (cc != 0) {
        fail(cc == nwcc::kNoSuchConnection ? "not logged in to that server" : std::string(codeText(cc)));
        return kFailed;
    }
    std::printf("Drive %c: = %s/%s\n", letter, nwbind::recordName(st.slots[id - 1].server, 48).c_str(),
                path.c_str());
    return kOk;
}

// Without a port it shows the state of the printers. With one it sets or releases the capture in
// this workstation's shell, and doesn't touch the queue.
int captureCmd(Context& ctx, const Args& a) {
    if (!nwtool::loadShell(ctx)) return kFailed;
    auto& st = NWCURRENTSHELL()->state();
    if (a.positional.empty()) {
        for (int p = 0; p < kPrinters; ++p) {
            const uint8_t* f = st.captureFlags[p];
            std::printf("LPT%d: %s", p + 1, f[kCaptureLptCaptured] ? "captured" : "not captured");
            if (f[kCaptureLptCaptured]) {
                const std::string queue = recordName(st.captureQueue[p].queue, kMaxName);
                if (!queue.empty())
                    std::printf(" to %s/%s", recordName(st.captureQueue[p].server, kMaxName).c_str(), queue.c_str());
                // The flag suppresses the form feed, so its absence means that one is sent. That
                // is the default unless --no-form-feed was given.
                std::printf("%s%s", (f[kCapturePrintFlags] & kPrintSuppressFormFeed) ? ", no form feed" : ", form feed",
                            (f[kCapturePrintFlags] & kPrintBanner) ? ", banner" : "");
            }
            std::printf("\n");
        }
        return kOk;
    }
    const std::string port = nwbind::upperName(a.positional[0]);
    // The length is tested before the fourth character is read, so a short name can't be read past
    // its end. The name is already in upper case, so lpt1 is accepted.
    if (a.positional.size() != 1 || port.size() != 4 || port.rfind("LPT", 0) != 0 || port[3] < '1' || port[3] > '3') {
        fail(std::string("usage: ") + kCaptureUsage);
        return kUsage;
    }
    const int printer = port[3] - '0';
    // Looked at before the other options, so --off releases the port even if a queue is given with
    // it.
    if (a.has("--off")) {
        nwtool::releaseCapture(printer);
        std::printf("%s no longer captured.\n", port.c_str());
        return kOk;
    }
    std::string server, queue;
    // Without --queue both names stay empty, and capturePrinter then captures the port without
    // naming a queue.
    if (a.has("--queue") && !splitServerObject(a.get("--queue"), server, queue)) {
        fail("--queue takes SERVER/QUEUE");
        return kUsage;
    }
    const uint8_t flags = static_cast<uint8_t>((a.has("--no-form-feed") ? kPrintSuppressFormFeed : 0) |
                                               (a.has("--banner") ? kPrintBanner : 0));
    std::string error;
    if (!nwtool::capturePrinter(printer, server, queue, flags, error)) {
        fail(error);
        return kFailed;
    }
    std::printf("%s captured%s.\n", port.c_str(), queue.empty() ? "" : (" to " + server + "/" + queue).c_str());
    return kOk;
}

// Works on the network's files through nwqueue and loads no shell, so it needs neither a login nor
// an attachment.
int queueCmd(Context& ctx, const Args& a) {
    const std::string verb = a.positional.empty() ? "" : a.positional[0];
    nwnet::Network net(ctx.root);
    if (verb == "list" && a.positional.size() <= 2) {
        for (const std::string& s : net.servers()) {
            // A server named for the listing is compared without regard to case. One that doesn't
            // exist gives an empty listing, not an error.
            if (a.positional.size() == 2 && !nwbind::equalNoCase(s, a.positional[1])) continue;
            for (const auto& [id, name] : nwqueue::list(net, s)) {
                const std::string dir = nwqueue::directory(net.serverDir(s), id);
                std::printf("%-28s %zu ready, %zu unfinished\n", (s + "/" + name).c_str(),
                            nwqueue::ready(dir).size(), nwqueue::unfinished(dir).size());
            }
        }
        return kOk;
    }
    std::string server, queue;
    if (a.positional.size() < 2 || !splitServerObject(a.positional[1], server, queue)) {
        fail(std::string("usage: ") + kQueueUsage);
        return kUsage;
    }
    if (verb == "add" && a.positional.size() == 2) {
        uint32_t id = 0;
        const uint8_t cc = nwqueue::create(net, server, queue, id);
        if (cc != nwcc::kOk) {
            fail("queue " + server + "/" + queue + ": " + codeText(cc));
            return kFailed;
        }
        std::printf("Print queue %s on %s, ID %s, directory SYS:SYSTEM\\%s.QDR.\n", queue.c_str(), server.c_str(),
                    nwnet::hexId(id).c_str(), nwnet::hexId(id).c_str());
        return kOk;
    }
    // The verbs below need a queue that exists, so the lookup stands here once for both, after
    // add, which makes a new one.
    const auto id = nwqueue::find(net, server, queue);
    if (!id) {
        fail("no print queue " + queue + " on " + server);
        return kFailed;
    }
    const std::string dir = nwqueue::directory(net.serverDir(server), *id);
    if (verb == "show" && a.positional.size() == 2) {
        for (const nwqueue::Job& j : nwqueue::ready(dir)) {
            char when[32] = "";
            const std::time_t t = static_cast<std::time_t>(j.header.created);
            // localtime returns null for a time it can't convert. The column then stays empty,
            // which is why the buffer starts as an empty string.
            if (const std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", tm);
            std::printf("%-6u %-16s %-16s %s %8llu bytes%s%s\n", static_cast<unsigned>(j.number),
                        recordName(j.header.owner, kMaxName).c_str(), recordName(j.header.station, kMaxName).c_str(),
                        when, static_cast<unsigned long long>(j.dataSize), j.header.formFeed ? ", form feed" : "",
                        j.header.banner ? ", banner" : "");
        }
        // Jobs without a finished write aren't among the ready ones above, so they are counted
        // apart, and the line is left out when there are none.
        const std::size_t open = nwqueue::unfinished(dir).size();
        if (open) std::printf("%zu job(s) still being written or never finished\n", open);
        return kOk;
    }
    if (verb == "delete" && a.positional.size() == 3) {
        const unsigned long n = std::strtoul(a.positional[2].c_str(), nullptr, 10);
        // Searches the ready jobs, so the number of a job still being written isn't found and
        // gives the message below.
        for (const nwqueue::Job& j : nwqueue::ready(dir))
            if (j.number == n) {
                if (!nwhost::removeFile(j.path)) {
                    fail("cannot delete job " + a.positional[2]);
                    return kFailed;
                }
                std::printf("Job %lu deleted from %s/%s.\n", n, server.c_str(), queue.c_str());
                return kOk;
            }
        fail("no job " + a.positional[2] + " in " + server + "/" + queue);
        return kFailed;
    }
    fail(std::string("usage: ") + kQueueUsage);
    return kUsage;
}

// Copies the input to the port in blocks. What becomes of it depends on the capture: a job in a
// queue, or the port itself.
int printCmd(Context& ctx, const Args& a) {
    if (a.positional.size() > 1) {
        fail(std::string("usage: ") + kPrintUsage);
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    const std::string port = a.has("--port") ? a.get("--port") : "LPT1";
    // Tested before the input file is opened, so this return has nothing to close.
    if (!DOSPRINTERNUMBER(port)) {
        fail(port + " is no printer port (LPT1, LPT2, LPT3 or PRN)");
        return kUsage;
    }
    FILE* in = stdin;
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are, CR LF included
#endif
    // The assignment happens just when a file was named; otherwise in stays standard input. Binary
    // mode keeps printer control bytes as they are.
    if (!a.positional.empty() && !(in = std::fopen(a.positional[0].c_str(), "rb"))) {
        fail("cannot read " + a.positional[0]);
        return kFailed;
    }
    DosFile out = DOSOPENPRINTER(port);
    bool ok = static_cast<bool>(out);
    char buf[4096];
    // ok is tested before each read, so a port that didn't open takes nothing from the input, and
    // a short write ends the copy at once.
    for (std::size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        ok = out.write(buf, n) == static_cast<std::int64_t>(n);
    // fread returns 0 both at the end and on an error. Without this test half a file would be
    // printed as if it were whole.
    ok = ok && !std::ferror(in);
    if (in != stdin) std::fclose(in);
    // A job not written whole is never printed: taken back, not closed (the close
    // is what makes it ready).
    if (!ok) out.discard();
    // The order keeps close from being called after a discard. A failing close counts as a failed
    // print as well.
    if (!ok || !out.close()) {
        fail("printing to " + port + " failed");
        return kFailed;
    }
    return kOk;
}

int pserverCmd(Context& ctx, const Args& a) {
    std::string server, queue;
    if (a.positional.size() != 1 || !splitServerObject(a.positional[0], server, queue)) {
        fail(std::string("usage: ") + kPserverUsage);
        return kUsage;
    }
    nwnet::Network net(ctx.root);
    const auto id = nwqueue::find(net, server, queue);
    if (!id) {
        fail("no print queue " + queue + " on " + server);
        return kFailed;
    }
    const std::string dir = nwqueue::directory(net.serverDir(server), *id);
    const std::string command = a.has("--to") ? a.get("--to") : "lp";
    const bool once = a.has("--once");
    // Each round takes the list of ready jobs once. A job that arrives during the round waits for
    // the next, so with --once it is left for another run.
    for (;;) {
        bool failed = false;
        for (const nwqueue::Job& job : nwqueue::ready(dir)) {
            std::string data;
            if (!nwqueue::readData(job, data)) continue;  // gone meanwhile: deleted by hand
            // The printout is built from the job's header and data together, not from the data
            // alone.
            if (!nwtool::pipeTo(command, nwqueue::printout(job, data))) {
                // Kept, and nothing after it goes first: jobs print in their order.
                fail("job " + std::to_string(job.number) + ": '" + command + "' failed; the job stays queued");
                failed = true;
                break;
            }
            // Removed after the command has succeeded and not before. If the server stops between
            // the two, the job is printed again rather than lost.
            nwhost::removeFile(job.path);
            std::printf("Job %u of %s printed.\n", static_cast<unsigned>(job.number),
                        recordName(job.header.owner, kMaxName).c_str());
            // Output to a file or a pipe is held in a buffer, and a server that runs without end
            // would otherwise show its lines much later.
            std::fflush(stdout);
        }
        if (once) return failed ? kFailed : kOk;
        // Five seconds after a failure, so that a broken command isn't started over and over; half
        // a second otherwise, so that new jobs start soon.
        nwhost::sleepMilliseconds(failed ? 5000 : 500);
    }
}

// Finds the user's connections on one server and broadcasts to them. It succeeds when at least one
// of them took the message.
int sendCmd(Context& ctx, const Args& a) {
    if (a.positional.size() < 2) {
        fail("usage: nw send [SERVER/]USER MESSAGE...");
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    NwShell* shell = NWCURRENTSHELL();
    std::string target = a.positional[0], server, user;
    // The default connection serves for a user named without a server. Below 1 it means there is
    // none, and it must not index the slots.
    int id = shell->defaultSlot() + 1;
    if (splitServerObject(target, server, user)) {
        id = nwc::findConnection(server);
        if (!id) {
            fail("not attached to " + server);
            return kFailed;
        }
    } else {
        // Reached for a plain name and for one that didn't split into two valid names. An invalid
        // one is then looked up whole as a user.
        user = nwbind::upperName(target);
        if (id >= 1) server = nwbind::recordName(shell->state().slots[id - 1].server, 48);
    }
    if (id < 1) {
        fail("no connection to send from");
        return kFailed;
    }
    std::string message;
    for (std::size_t i = 1; i < a.positional.size(); ++i) message += (i > 1 ? " " : "") + a.positional[i];
    const std::string from = shell->loginNameOf(id - 1);
    // The receiver sees who sent it and on which connection, for example From ALICE[3]: lunch at
    // noon. Without a login the station's name stands in for the user's.
    const std::string text =
        "From " + (from.empty() ? shell->stationName() : from) + "[" +
        std::to_string(shell->state().slots[id - 1].connection) + "]: " + message;
    // The prefix counts towards the limit, so the room left for the message shrinks with the
    // length of the sender's name.
    if (text.size() > static_cast<std::size_t>(kMaxBroadcast)) {
        fail("the message is too long (" + std::to_string(kMaxBroadcast) + " characters with the sender)");
        return kUsage;
    }
    std::vector<int> targets;
    const uint8_t cc = nwc::objectConnections(id, user, targets);
    // An unknown user is an error of the lookup, while a known one who isn't logged in gives an
    // empty list. The two get different messages.
    if (cc != 0) {
        fail("no user " + user + " on " + server);
        return kFailed;
    }
    if (targets.empty()) {
        fail(user + " is not logged in on " + server);
        return kFailed;
    }
    std::vector<uint8_t> results;
    if (nwc::broadcast(id, targets, text, results) != 0) {
        fail("the broadcast failed");
        return kFailed;
    }
    // A result of 0 means that the connection took the message. With results 0, 0 and another
    // value, 2 of 3 are reported and the exit code is 0.
    const long sent = std::count(results.begin(), results.end(), 0);
    std::printf("Message sent to %s on %s (%ld of %zu connections).\n", user.c_str(), server.c_str(), sent,
                targets.size());
    return sent > 0 ? kOk : kFailed;
}

// Polls the shell's slots for messages and prints them as they come. Without --once, --timeout or
// --count it runs until it is stopped.
int listenCmd(Context& ctx, const Args& a) {
    if (!a.positional.empty()) {
        fail("usage: nw listen [--once] [--timeout SECONDS] [--count N]");
        return kUsage;
    }
    if (!nwtool::loadShell(ctx)) return kFailed;
    NwShell* shell = NWCURRENTSHELL();
    const bool once = a.has("--once");
    // A negative value means no limit, so --timeout 0 is a real one: it ends after the first pass
    // over the slots.
    const double timeout = a.has("--timeout") ? std::atof(a.get("--timeout").c_str()) : -1;
    const long wanted = a.has("--count") ? std::atol(a.get("--count").c_str()) : -1;
    const uint64_t start = nwhost::unixTimeSeconds();
    long got = 0;
    for (;;) {
        for (int i = 0; i < nwc::kSlots; ++i) {
            std::string text;
            // Takes messages from a slot until none is left, so several waiting on one connection
            // are printed in the same pass.
            while (shell->takeBroadcast(i, text)) {
                std::printf("%s: %s\n", nwbind::recordName(shell->state().slots[i].server, 48).c_str(), text.c_str());
                std::fflush(stdout);
                // Messages are counted just when a number was asked for. Reaching it ends at once,
                // and later messages stay untaken.
                if (wanted > 0 && ++got >= wanted) return kOk;
            }
        }
        if (once) return kOk;
        // Running out of time is a failure when a count was asked for and not reached, and a
        // normal end otherwise, so a script can tell the two apart.
        if (timeout >= 0 && static_cast<double>(nwhost::unixTimeSeconds() - start) >= timeout)
            return wanted > 0 ? kFailed : kOk;
        nwhost::sleepMilliseconds(200);
    }
}

// Turns the parsed options back into a list of words, because demo reads its own. The map yields
// them sorted by name, which doesn't matter as demo takes them in any order. A flag has an empty
// value and adds no second word.
int demoCmd(Context& ctx, const Args& a) {
    std::vector<std::string> raw;
    for (const auto& [k, v] : a.options) {
        raw.push_back(k);
        if (!v.empty()) raw.push_back(v);
    }
    return nwtool::demo(ctx, raw);
}

// main takes the entry whose name equals the command exactly, case included. A new command needs a
// line here with its usage and handler.
const Command kCommands[] = {
    {"server", "nw server add NAME | nw server list | nw server start|stop|status\n  Makes a file server (unique address, GUEST user, every\n  server's bindery learns its NET_ADDRESS) or lists them; start, stop or ask\n  after the network's nwserver (pid, log and addresses in ROOT/nwserver/).", serverCmd},
    {"user", "nw user add SERVER/USER [--full-name TEXT] [--password-stdin | --no-password]\n"
             "nw user passwd SERVER/USER [--password-stdin | --no-password]\n"
             "nw user del SERVER/USER | nw user list SERVER\n"
             "  Adding a user makes its mailbox SYS:MAIL\\<hex ID>\\. A password is read from the\n"
             "  terminal (twice) or as one line of standard input; it is stored only as a salted\n"
             "  PBKDF2-HMAC-SHA256 hash (NWHASHITERATIONS iterations, 1000 to 10000000;\n"
             "  default 600000).\n"
             "  [--as NAME] [--local]: see nw --help. Through nwserver one changes one's own\n"
             "  password logged in as oneself (--as SERVER's user, the old password first);\n"
             "  another's needs a supervisor-equivalent.", userCmd},
    {"group", "nw group add SERVER/GROUP [--full-name TEXT] [USER...] | nw group list SERVER", groupCmd},
    {"member", "nw member add|del SERVER/GROUP USER...", memberCmd},
    {"prop", "nw prop set SERVER/OBJECT PROPERTY (--text TEXT | --hex HEX) [--type user|group|server] [--segment N]\n"
             "nw prop del SERVER/OBJECT PROPERTY [--type T] | nw prop show SERVER/OBJECT [--type T]\n"
             "  A full name beginning with \".\" (IDENTIFICATION) hides the object from the lists.", propCmd},
    {"alias", "nw alias SERVER/USER TO-SERVER/TO-USER\n  Sets the ALIAS property: mail for the user goes to the other mailbox.", aliasCmd},
    {"login", "nw login SERVER/USER [--password-stdin | --no-password]\n  Logs this workstation in (attaching when needed) and makes the connection preferred.", loginCmd},
    {"attach", "nw attach SERVER\n  Attaches this workstation to a server without logging in.", attachCmd},
    {"logout", "nw logout [SERVER]\n  Logs out and detaches from one server, or from all.", logoutCmd},
    {"whoami", "nw whoami\n  Every connection of this workstation with its server and user.", whoamiCmd},
    {"map", "nw map [LETTER: [SERVER/]VOLUME:PATH] | nw map --del LETTER:\n  Lists, makes or releases drive mappings.", mapCmd},
    {"capture", kCaptureUsage, captureCmd},
    {"queue", kQueueUsage, queueCmd},
    {"pserver", kPserverUsage, pserverCmd},
    {"print", kPrintUsage, printCmd},
    {"send", "nw send [SERVER/]USER MESSAGE...\n  Broadcasts a message to every connection the user is logged in on.", sendCmd},
    {"listen", "nw listen [--once] [--timeout SECONDS] [--count N]\n  Prints the broadcast messages this workstation receives.", listenCmd},
    {"demo", "nw demo [--password-stdin] [--iterations N]\n"
             "  Builds the demo network in an empty network root: servers CORP, SALES and LAB,\n"
             "  users, a hidden user and group, an alias chain, and workstations DEMO-A and\n"
             "  DEMO-B logged in. Users get unknown random passwords unless one is given on\n"
             "  standard input; their hashes use 20000 iterations unless --iterations or\n"
             "  NWHASHITERATIONS says otherwise. Every server gets a SUPERVISOR whose password\n"
             "  is NWSUPERVISORPASSWORD, or else a random one written to\n"
             "  ROOT/nwserver/supervisor.password (readable by this account only).", demoCmd},
};

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is left out, so args[0] is the first real word.
    std::vector<std::string> args(argv + 1, argv + argc);
    Context ctx;
    // Global options come before the command.
    while (!args.empty() && (args[0] == "--root" || args[0] == "--station")) {
        if (args.size() < 2) {
            fail(args[0] + " needs a value");
            return kUsage;
        }
        (args[0] == "--root" ? ctx.root : ctx.station) = args[1];
        // Removes the option and its value, so that the next option or the command is in front
        // again. An option given twice keeps the later value.
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        // No command at all is a mistake, so the text goes to standard error and the exit code is
        // kUsage. Asking for help is a normal request.
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kUsage : kOk;
    }
    // The first that isn't empty wins: --root, then NWROOT, then the default. It is settled after
    // the help test, as help needs no network.
    if (ctx.root.empty()) ctx.root = nwhost::environment("NWROOT");
    if (ctx.root.empty()) ctx.root = nwhost::defaultRoot();
    ctx.root = nwhost::nativeRootPath(ctx.root);

    for (const Command& c : kCommands) {
        if (args[0] != c.name) continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Looked for before the options are parsed, so it works anywhere after the command and
        // even when the rest would be refused.
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
            std::printf("usage: %s\n", c.usage);
            return kOk;
        }
        Args parsed;
        if (!parse(rest, parsed)) return kUsage;
        const int rc = c.run(ctx, parsed);
        // Reached after every handler that returns, including those that loaded no shell. It lets
        // a handler return from any point without stopping the shell itself.
        NWSTOPSHELL();
        return rc;
    }
    fail("unknown command '" + args[0] + "' (try nw --help)");
    return kUsage;
}
